#pragma once

// Font files opened for FreeType through a stream of our own: FreeType reads what a
// face needs into frames it allocates, instead of mapping the whole file, so the
// file's pages do not count in the process's resident memory once a glyph is loaded,
// and a file cut short after it was opened fails a read (the glyph then draws
// nothing, and it is said once on standard error) where a mapped one would fault the
// process. Each face keeps the descriptor it reads from (close-on-exec); FreeType owns
// the stream from FT_Open_Face on and closes it, descriptor and all, when the face's
// last reference goes, or before FT_Open_Face returns an error.

#include <ft2build.h>

#include <string>
#include FT_FREETYPE_H

// FT_Open_Face on the file at `path`: 0 and the face in *face, or FreeType's error
// (Cannot_Open_Resource when the file cannot be opened or is not a regular,
// non-empty one), *face then null.
FT_Error SkOpenFontFile(FT_Library library, const std::string& path, int index, FT_Face* face);
