/*
 * Turns one script line into a statement name, typed arguments and an optional trailing comment
 * tag. parseLine walks the line once, sending quoted text through readString and bare words
 * through classify, which picks each word's kind. A helper that fails writes the message and
 * returns false, and parseLine passes that straight up. No state is kept between lines, so a
 * string cannot continue onto the next one.
 */
#include "Script.h"

#include <cctype>

namespace tvout {
namespace sim {

namespace {

// Outside a string only space and tab separate tokens; any other character, control characters
// included, becomes part of a word.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Returns -1 for a character that is not a hex digit, so callers test the sign before using the
// value.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Keeping OutOfRange apart from NotANumber lets classify give each its own message.
enum class IntParse { NotANumber, Ok, OutOfRange };

// Decimal or 0x hex, with an optional minus. Digits are accumulated against a
// cap, so that any length of digits is refused instead of overflowing.
IntParse parseInt(const std::string& s, int32_t* out) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && s[i] == '-') {
        negative = true;
        ++i;
    }
    int base = 10;
    // At least one character must follow the prefix: "0x1F" is read as hex 31, while a bare "0x"
    // stays decimal and fails on the x.
    if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == s.size()) return IntParse::NotANumber;
    // The negative side reaches one further, so -2147483648 is accepted and 2147483648 is not.
    const int64_t cap = negative ? 2147483648LL : 2147483647LL;
    int64_t value = 0;
    bool tooBig = false;
    for (; i < s.size(); ++i) {
        int d = base == 16 ? hexValue(s[i])
                           : (std::isdigit(static_cast<unsigned char>(s[i])) ? s[i] - '0' : -1);
        if (d < 0) return IntParse::NotANumber;
        // Once past the cap the value stops growing but the scan goes on, so a bad digit later in
        // the word still yields NotANumber rather than OutOfRange.
        if (!tooBig) {
            value = value * base + d;
            if (value > cap) tooBig = true;
        }
    }
    if (tooBig) return IntParse::OutOfRange;
    *out = static_cast<int32_t>(negative ? -value : value);
    return IntParse::Ok;
}

// A digit (after an optional minus) and then letters and digits only: meant as
// a number, so "12ab" is a bad one. "01-intro.png" or "1.5" are words.
bool looksNumeric(const std::string& s) {
    // The word must not be empty; parseLine ensures this by starting each word at a non-blank
    // character.
    size_t i = s[0] == '-' ? 1 : 0;
    // The cast keeps bytes above 0x7f from reaching isdigit as negative values, which would be
    // undefined.
    if (i == s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    for (; i < s.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// Reads a quoted string starting at line[*pos] == '"'; leaves *pos after the
// closing quote.
bool readString(const std::string& line, size_t* pos, std::string* text, std::string* error) {
    size_t i = *pos + 1;
    text->clear();
    while (i < line.size()) {
        char c = line[i];
        if (c == '"') {
            *pos = i + 1;
            return true;
        }
        if (c != '\\') {
            *text += c;
            ++i;
            continue;
        }
        // A backslash that ends the line has nothing to escape, so it is reported as an
        // unterminated string.
        if (i + 1 >= line.size()) break;
        char e = line[i + 1];
        switch (e) {
            case 'n':
                *text += '\n';
                break;
            case 'r':
                *text += '\r';
                break;
            case 't':
                *text += '\t';
                break;
            case '\\':
                *text += '\\';
                break;
            case '"':
                *text += '"';
                break;
            case 'x': {
                // A missing digit counts as a bad one, so the line is never read past its end.
                // With both present, \x41 gives 4 * 16 + 1 = 65, the letter A.
                int hi = i + 2 < line.size() ? hexValue(line[i + 2]) : -1;
                int lo = i + 3 < line.size() ? hexValue(line[i + 3]) : -1;
                if (hi < 0 || lo < 0) {
                    *error = "bad escape \\x: two hex digits must follow (\\x00 to \\xff)";
                    return false;
                }
                *text += static_cast<char>(hi * 16 + lo);
                // This escape takes four characters, so it skips the two-character step at the
                // bottom of the loop.
                i += 4;
                continue;
            }
            default:
                *error = std::string("unknown escape \\") + e +
                         " (the escapes are \\n \\r \\t \\\\ \\\" \\xHH)";
                return false;
        }
        i += 2;
    }
    *error = "unterminated string: no closing \" on this line";
    return false;
}

// The order of the tests decides the kind: keywords, then numbers, then plain words. Quoted text
// does not come here, so "true" in quotes stays a string.
bool classify(const std::string& word, Arg* arg, std::string* error) {
    arg->source = word;
    if (word == "true" || word == "false") {
        arg->kind = Arg::Kind::Bool;
        arg->flag = word == "true";
        return true;
    }
    if (word == "null") {
        arg->kind = Arg::Kind::Null;
        return true;
    }
    // A word such as 12ab enters here and fails as a bad integer instead of passing as a word.
    if (looksNumeric(word)) {
        switch (parseInt(word, &arg->number)) {
            case IntParse::Ok:
                arg->kind = Arg::Kind::Int;
                return true;
            case IntParse::OutOfRange:
                *error =
                    "integer out of range: " + word + " (an int holds -2147483648 to 2147483647)";
                return false;
            case IntParse::NotANumber:
                *error = "bad integer: " + word;
                return false;
        }
    }
    // Catches a quote inside a bare word, as in ab"c".
    if (word.find('"') != std::string::npos) {
        *error = "stray \" in " + word + " (a string starts with \" after a blank)";
        return false;
    }
    arg->kind = Arg::Kind::Word;
    arg->text = word;
    return true;
}

}  // namespace

const char* kindName(Arg::Kind kind) {
    switch (kind) {
        case Arg::Kind::Int:
            return "an integer";
        case Arg::Kind::Bool:
            return "true or false";
        case Arg::Kind::String:
            return "a string";
        case Arg::Kind::Null:
            return "null";
        case Arg::Kind::Word:
            return "a word";
    }
    return "?";
}

// A blank or comment-only line succeeds with an empty name, so callers must check the name before
// running the statement. On failure the name and arguments are left empty.
bool parseLine(const std::string& line, Statement* out, std::string* error) {
    out->name.clear();
    out->args.clear();
    out->comment.clear();
    std::vector<Arg> tokens;
    size_t i = 0;
    while (true) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i == line.size()) break;
        if (line[i] == '#') {  // '#' after a blank starts a comment
            size_t end = i;
            while (end < line.size() && !isBlank(line[end])) ++end;
            // Only the first word of the comment is kept, with its '#', and only after a token:
            // "echo hi #a b" stores "#a". A '#' inside a word, as in a#b, does not get here.
            if (!tokens.empty()) out->comment = line.substr(i, end - i);
            break;
        }
        Arg arg;
        if (line[i] == '"') {
            size_t start = i;
            if (!readString(line, &i, &arg.text, error)) return false;
            // Without this check "a"b would be split silently into two arguments.
            if (i < line.size() && !isBlank(line[i])) {
                *error = "a blank must follow the closing \" of a string";
                return false;
            }
            arg.kind = Arg::Kind::String;
            // The source keeps the quotes and escapes as typed, while the text holds the decoded
            // characters.
            arg.source = line.substr(start, i - start);
        } else {
            size_t start = i;
            while (i < line.size() && !isBlank(line[i])) ++i;
            if (!classify(line.substr(start, i - start), &arg, error)) return false;
        }
        tokens.push_back(std::move(arg));
    }
    if (tokens.empty()) return true;
    // Keywords, numbers and quoted strings have other kinds, so none of them can name a statement.
    if (tokens[0].kind != Arg::Kind::Word) {
        *error = "a statement starts with its name, not with " + tokens[0].source;
        return false;
    }
    out->name = tokens[0].text;
    out->args.assign(tokens.begin() + 1, tokens.end());
    return true;
}

}  // namespace sim
}  // namespace tvout
