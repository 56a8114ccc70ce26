#include "SkFontFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/System.h"

namespace {

// FreeType reads a face in many small pieces: a glyph's metrics two bytes at a time,
// then its outline, a few hundred bytes, and those of its components, elsewhere in
// the table. A read of up to 1.5 KiB goes through the stream's 16 windows of 2 KiB
// (32 KiB a face; a miss refills the least recently used), so that one call to the
// system serves the neighbouring glyphs too, and the components kanji share stay at
// hand; a larger one (a whole table, a colour bitmap) goes straight into FreeType's
// frame.
const unsigned long kWindowBytes = 2048;
const unsigned long kWindowAlign = 512;  // where windows start
const size_t kWindows = 16;

// A glyph's horizontal and vertical metrics are read on every load, at the glyph's
// own place in tables of 4 bytes a glyph (150 and 100 KiB in a font of 50,000
// kanji), too far apart for the windows: those two tables are read whole on first
// use and kept, at most kMaxHeldBytes each.
const unsigned long kMaxHeldBytes = 1u << 20;
const char* const kHeldTags[] = {"hmtx", "vmtx"};
const size_t kHeld = sizeof kHeldTags / sizeof kHeldTags[0];

struct HeldTable {
    unsigned long start = 0;
    unsigned long length = 0;                // 0: not in the file, or not held
    std::unique_ptr<unsigned char[]> bytes;  // null until first read
};

struct Window {
    unsigned long start = 0;
    unsigned long length = 0;  // 0: holds nothing
    uint64_t used = 0;         // the stream's read count at its last use
    unsigned char bytes[kWindowBytes];
};

// The stream FreeType holds, and the descriptor and path behind it. FreeType only
// ever sees `rec`; its descriptor field points back here.
struct FontFileStream {
    FT_StreamRec rec;
    int fd = -1;
    std::string path;
    bool told = false;  // a failed read was reported
    uint64_t reads = 0;
    HeldTable held[kHeld];
    Window windows[kWindows];
};

FontFileStream* streamOf(FT_Stream stream) {
    return static_cast<FontFileStream*>(stream->descriptor.pointer);
}

// Once per file: after that its glyphs not yet cached draw nothing, which the first
// line explains.
void tellReadFailed(FontFileStream* f, unsigned long offset, unsigned long count, int error) {
    if (f->told) return;
    f->told = true;
    tvout::host::printToStderr(
        "tvoutplatform: cannot read %lu bytes at %lu of the font file %s (%s); "
        "glyphs of it not drawn before draw nothing\n",
        count, offset, f->path.c_str(),
        error ? std::strerror(error) : "it is shorter than when it was opened");
}

// As many of `count` bytes at `offset` as the file has; a shortfall inside the size
// the file had when it was opened means it has changed since, and is said.
unsigned long readFile(FontFileStream* f, unsigned long offset, unsigned char* buffer,
                       unsigned long count) {
    unsigned long done = 0;
    while (done < count) {
        ssize_t n = ::pread(f->fd, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (n > 0) {
            done += static_cast<unsigned long>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            tellReadFailed(f, offset + done, count - done, n < 0 ? errno : 0);
            break;
        }
    }
    return done;
}

const Window* windowFor(FontFileStream* f, unsigned long offset, unsigned long count) {
    Window* oldest = &f->windows[0];
    for (Window& w : f->windows) {
        if (w.length && offset >= w.start && offset + count <= w.start + w.length) {
            w.used = f->reads;
            return &w;
        }
        if (w.used < oldest->used) oldest = &w;
    }
    oldest->start = offset - offset % kWindowAlign;
    oldest->length = 0;
    const unsigned long want = std::min(kWindowBytes, f->rec.size - oldest->start);
    oldest->length = readFile(f, oldest->start, oldest->bytes, want);
    oldest->used = f->reads;
    return oldest;
}

// Null when the file no longer has all of it (said by readFile); a later read tries
// again.
std::unique_ptr<unsigned char[]> readHeld(FontFileStream* f, const HeldTable& t) {
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[t.length]);
    if (readFile(f, t.start, bytes.get(), t.length) != t.length) bytes.reset();
    return bytes;
}

uint32_t bigEndian32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Where the face's held tables are, from its table directory (in a collection, the
// directory of face `index`; the upper half of a face index names an instance of a
// variable font, whose tables are its face's). A file that is not as expected holds
// nothing: FreeType's own reading decides what it is.
void findHeldTables(FontFileStream* f, int index) {
    const unsigned long size = f->rec.size;
    unsigned char header[16];
    if (size < 12 || readFile(f, 0, header, 12) != 12) return;
    unsigned long directory = 0;
    if (std::memcmp(header, "ttcf", 4) == 0) {
        const unsigned long face = static_cast<unsigned long>(index) & 0xFFFF;
        if (face >= bigEndian32(header + 8) || 12 + 4 * (face + 1) > size ||
            readFile(f, 12 + 4 * face, header, 4) != 4)
            return;
        directory = bigEndian32(header);
        if (directory > size - 12 || readFile(f, directory, header, 12) != 12) return;
    }
    const unsigned long tables = static_cast<unsigned long>(header[4]) << 8 | header[5];
    if (tables == 0 || tables > (size - directory - 12) / 16) return;
    std::unique_ptr<unsigned char[]> records(new unsigned char[16 * tables]);
    if (readFile(f, directory + 12, records.get(), 16 * tables) != 16 * tables) return;
    for (unsigned long i = 0; i < tables; ++i) {
        const unsigned char* r = records.get() + 16 * i;
        const unsigned long start = bigEndian32(r + 8), length = bigEndian32(r + 12);
        if (length == 0 || length > kMaxHeldBytes || start > size || length > size - start)
            continue;
        for (size_t k = 0; k < kHeld; ++k)
            if (std::memcmp(r, kHeldTags[k], 4) == 0) {
                f->held[k].start = start;
                f->held[k].length = length;
            }
    }
}

// FreeType's reader: a count of 0 is a seek, whose result is 0 for success; otherwise
// the bytes read, fewer meaning failure to FreeType. Nothing is read past the size
// the file had when it was opened, which FreeType checks its reads against.
unsigned long readAt(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                     unsigned long count) {
    if (count == 0) return offset <= stream->size ? 0 : 1;
    if (offset >= stream->size) return 0;
    FontFileStream* f = streamOf(stream);
    ++f->reads;
    count = std::min(count, stream->size - offset);
    for (HeldTable& t : f->held) {
        if (!t.length || offset < t.start || offset + count > t.start + t.length) continue;
        if (!t.bytes) t.bytes = readHeld(f, t);
        if (!t.bytes) break;
        std::memcpy(buffer, t.bytes.get() + (offset - t.start), count);
        return count;
    }
    if (count > kWindowBytes - kWindowAlign) return readFile(f, offset, buffer, count);
    const Window* w = windowFor(f, offset, count);
    const unsigned long have =
        w->start + w->length > offset ? std::min(count, w->start + w->length - offset) : 0;
    std::memcpy(buffer, w->bytes + (offset - w->start), have);
    return have;
}

void closeStream(FT_Stream stream) {
    FontFileStream* f = streamOf(stream);
    ::close(f->fd);
    delete f;
}

}  // namespace

FT_Error SkOpenFontFile(FT_Library library, const std::string& path, int index, FT_Face* face) {
    *face = nullptr;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FT_Err_Cannot_Open_Resource;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<uintmax_t>(st.st_size) > ULONG_MAX) {
        ::close(fd);
        return FT_Err_Cannot_Open_Resource;
    }
    // Kept open for as long as the face, between the library's own calls.
    fd = tvout::host::keepDescriptorAside(fd);
    FontFileStream* f = new FontFileStream;
    std::memset(&f->rec, 0, sizeof f->rec);
    f->fd = fd;
    f->path = path;
    f->rec.size = static_cast<unsigned long>(st.st_size);
    f->rec.descriptor.pointer = f;
    f->rec.read = readAt;
    f->rec.close = closeStream;
    findHeldTables(f, index);
    FT_Open_Args args;
    std::memset(&args, 0, sizeof args);
    args.flags = FT_OPEN_STREAM;
    args.stream = &f->rec;
    // From here FreeType owns the stream: on an error it has closed it already.
    FT_Error error = FT_Open_Face(library, &args, index, face);
    if (error) *face = nullptr;
    return error;
}
