#pragma once

// The script language: one statement a line, a name followed by arguments
// separated by blanks. Parsing knows nothing of what a statement means; the
// runner checks names, counts and types.

#include <cstdint>
#include <string>
#include <vector>

namespace tvout {
namespace sim {

struct Arg {
    enum class Kind { Int, Bool, String, Null, Word };
    Kind kind = Kind::Word;
    int32_t number = 0;  // Int
    bool flag = false;   // Bool
    std::string text;    // String: the bytes after escapes; Word: as written
    std::string source;  // as written in the script, for messages
};

struct Statement {
    int line = 0;
    std::string name;
    std::vector<Arg> args;
    // The first word of a comment that followed the statement on its line: a
    // "#FF0000" meant as an argument is cut off there.
    std::string comment;
};

const char* kindName(Arg::Kind kind);  // "an integer", "a string", ...

// Parses one line. Returns true and fills `out` for a statement; returns true
// with an empty `out->name` for a blank or comment line; returns false with a
// message in `error` for a line that is not well formed.
bool parseLine(const std::string& line, Statement* out, std::string* error);

}  // namespace sim
}  // namespace tvout
