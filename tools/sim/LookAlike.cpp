/*
 * Finds the first character of a statement that does not show or passes for another, and words a
 * note that names it and its column. The scan goes through the line once and keeps track of
 * whether it is inside a double-quoted string. ASCII is judged by its byte; a longer UTF-8
 * character is decoded and looked up in a table. What stands inside a string or after a # is not
 * reported.
 */
#include "LookAlike.h"

#include <cstdio>

#include "Escape.h"

namespace tvout {
namespace sim {

namespace {

struct LookAlike {
    char32_t code;
    const char* name;
};

// Each name carries its article, as it is set straight after "it holds". The lookup compares for
// equality from the top, so the order is free; an ASCII code here would never match, since those
// bytes are dealt with before the lookup.
const LookAlike kLookAlikes[] = {
    {0x00A0, "a no-break space"},
    {0x00AD, "a soft hyphen"},
    {0x1680, "an ogham space mark"},
    {0x180E, "a Mongolian vowel separator"},
    {0x2000, "an en quad"},
    {0x2001, "an em quad"},
    {0x2002, "an en space"},
    {0x2003, "an em space"},
    {0x2004, "a three-per-em space"},
    {0x2005, "a four-per-em space"},
    {0x2006, "a six-per-em space"},
    {0x2007, "a figure space"},
    {0x2008, "a punctuation space"},
    {0x2009, "a thin space"},
    {0x200A, "a hair space"},
    {0x200B, "a zero-width space"},
    {0x200C, "a zero-width non-joiner"},
    {0x200D, "a zero-width joiner"},
    {0x200E, "a left-to-right mark"},
    {0x200F, "a right-to-left mark"},
    {0x2010, "a hyphen"},
    {0x2011, "a non-breaking hyphen"},
    {0x2012, "a figure dash"},
    {0x2013, "an en dash"},
    {0x2014, "an em dash"},
    {0x2018, "a left single quotation mark"},
    {0x2019, "a right single quotation mark"},
    {0x201C, "a left double quotation mark"},
    {0x201D, "a right double quotation mark"},
    {0x2028, "a line separator"},
    {0x2029, "a paragraph separator"},
    {0x202F, "a narrow no-break space"},
    {0x205F, "a medium mathematical space"},
    {0x2060, "a word joiner"},
    {0x2212, "a minus sign"},
    {0x3000, "an ideographic space"},
    {0xFEFF, "a byte-order mark"},
};

// Joins the n bytes from `at` into a code point; n is the character's whole length, 2 to 4. For C2
// A0, 0xC2 & 0x1F is 2, the shift by 6 makes it 0x80, and the low six bits of 0xA0 add 0x20:
// U+00A0.
char32_t decode(const std::string& s, size_t at, size_t n) {
    const unsigned char lead = static_cast<unsigned char>(s[at]);
    char32_t code = n == 2 ? lead & 0x1F : n == 3 ? lead & 0x0F : lead & 0x07;
    for (size_t k = 1; k < n; ++k)
        code = (code << 6) | (static_cast<unsigned char>(s[at + k]) & 0x3F);
    return code;
}

}  // namespace

std::string lookAlikeNote(const std::string& line) {
    // Only a plain double quote turns this over, so a word in typographic quotes counts as outside
    // a string and its opening quote is reported.
    bool inString = false;
    size_t column = 0;
    for (size_t at = 0; at < line.size();) {
        const unsigned char c = static_cast<unsigned char>(line[at]);
        ++column;
        if (c < 0x80) {
            if (!inString && c == '#') return "";
            // A lone CR (a file with old Mac line ends, or a CR inside a line)
            // or a zero byte joins two words into one, or splits one.
            if (!inString && ((c < 0x20 && c != '\t') || c == 0x7F)) {
                // With a name the byte's form goes in brackets, "a carriage return (\r)"; with an
                // empty one it stands alone, as \x07.
                const char* name = c == '\r' ? "a carriage return " : c == 0 ? "a zero byte " : "";
                char shown[8], text[112];
                if (c == '\r')
                    std::snprintf(shown, sizeof shown, "\\r");
                else
                    std::snprintf(shown, sizeof shown, "\\x%02x", unsigned(c));
                std::snprintf(text, sizeof text,
                              "it holds a control character at column %zu: %s%s%s%s", column, name,
                              *name ? "(" : "", shown, *name ? ")" : "");
                return text;
            }
            if (inString && c == '\\' && at + 1 < line.size()) {
                at += 2;  // an escape: the byte after it ends nothing
                ++column;
                continue;
            }
            if (c == '"') inString = !inString;
            ++at;
            continue;
        }
        const size_t n = utf8Length(line, at);
        if (n == 0) {
            ++at;  // a byte that is not UTF-8 shows as one character
            continue;
        }
        if (!inString) {
            const char32_t code = decode(line, at, n);
            for (const LookAlike& l : kLookAlikes) {
                if (l.code != code) continue;
                char text[96];
                std::snprintf(text, sizeof text, "it holds %s (U+%04X) at column %zu", l.name,
                              unsigned(code), column);
                return text;
            }
        }
        at += n;
    }
    return "";
}

}  // namespace sim
}  // namespace tvout
