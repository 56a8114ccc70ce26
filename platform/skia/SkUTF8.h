#pragma once

// UTF-8 decoding that never reads past the end it is given.

#include <cstdint>

typedef int32_t SkUnichar;

const SkUnichar kSkReplacementChar = 0xFFFD;

// Decodes the character at *ptr, which must lie before `end`, and moves *ptr past it.
// An invalid or cut-off sequence gives U+FFFD and moves past its longest valid start
// (at least one byte), so that one broken character shows as one replacement.
SkUnichar SkUTF8_Next(const char** ptr, const char* end);
