/*
 * Makes arbitrary bytes printable on one line. Both public escapers run one scanner that walks the
 * string once, asks the UTF-8 decoder how long the sequence at the current byte is, and copies it
 * whole or writes hex escapes. The decoder and the C1 test keep no state, so they also serve code
 * that scans a string by itself.
 */
#include "Escape.h"

#include <cstdio>

namespace tvout {
namespace sim {

// A byte below 0x80 gets 0 too, just like a broken sequence, so a caller must deal with ASCII
// before asking.
size_t utf8Length(const std::string& s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    unsigned min;
    unsigned code;
    // The lead byte's ranges leave out 0xC0 and 0xC1, which could start nothing but overlong
    // forms, and 0xF5 upwards, which would pass U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, min = 0x80, code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, min = 0x800, code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, min = 0x10000, code = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string is refused here, before the loop reads its
    // missing bytes.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        // Six bits come in per continuation byte: E2 82 AC starts as 0x2, becomes 0x82, then
        // 0x20AC, and 3 is returned.
        code = (code << 6) | (d & 0x3F);
    }
    // E0 80 80 decodes to 0, below its minimum of 0x800, and ED A0 80 to the surrogate 0xD800, so
    // both are refused.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

// Expects n from utf8Length: n == 2 is what guarantees that s[i + 1] exists. C2 9B is a control,
// C2 A0 is not.
bool isC1Control(const std::string& s, size_t i, size_t n) {
    return n == 2 && static_cast<unsigned char>(s[i]) == 0xC2 &&
           static_cast<unsigned char>(s[i + 1]) <= 0x9F;
}

namespace {

void appendHex(std::string& out, unsigned char c) {
    char buf[5];
    std::snprintf(buf, sizeof buf, "\\x%02x", c);
    out += buf;
}

// Escapes control bytes and stray high bytes; quotes and backslashes too when
// `literal` is set.
std::string escape(const std::string& s, bool literal) {
    std::string out;
    out.reserve(s.size() + 2);
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            size_t n = utf8Length(s, i);
            if (n == 0) {
                appendHex(out, c);
                // Stepping over one byte lets a valid sequence right after the stray one still be
                // recognised.
                ++i;
            } else if (isC1Control(s, i, n)) {
                appendHex(out, c);
                appendHex(out, static_cast<unsigned char>(s[i + 1]));
                i += n;
            } else {
                out.append(s, i, n);
                i += n;
            }
            continue;
        }
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '"':
            case '\\':
                if (literal) out += '\\';
                out += static_cast<char>(c);
                break;
            default:
                if (c < 0x20 || c == 0x7F)
                    appendHex(out, c);
                else
                    out += static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

}  // namespace

std::string cLiteral(const std::string& bytes) { return "\"" + escape(bytes, true) + "\""; }

std::string escapeControls(const std::string& text) { return escape(text, false); }

}  // namespace sim
}  // namespace tvout
