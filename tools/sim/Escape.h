#pragma once

// How the simulator shows bytes on one line: as C string literals for the
// arguments it passes and the files it prints, and with control characters
// escaped for the log and trace lines it relays.

#include <string>

namespace tvout {
namespace sim {

// A C string literal of the bytes: "\"", "\\", \n, \r, \t, other control bytes
// (C1 controls too, byte by byte) and bytes that are not UTF-8 as \xHH (always two digits); UTF-8
// text as it is.
std::string cLiteral(const std::string& bytes);

// Length of the well-formed UTF-8 sequence starting at s[i], or 0 when the
// bytes there are not one (overlong forms and surrogates included).
size_t utf8Length(const std::string& s, size_t i);

// Whether the well-formed n-byte sequence at s[i] is a C1 control character
// (U+0080 to U+009F, e.g. U+009B, which a terminal may take for ESC [): shown as
// the escapes of its two bytes wherever control bytes are escaped.
bool isC1Control(const std::string& s, size_t i, size_t n);

// The text with its control bytes escaped as in cLiteral; quotes and backslashes
// stay as they are, so an ordinary message reads unchanged.
std::string escapeControls(const std::string& text);

}  // namespace sim
}  // namespace tvout
