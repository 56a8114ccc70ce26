// The script language: what a line parses to, and the message of a line that
// does not parse.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Escape.h"
#include "Script.h"

namespace tvout {
namespace sim {
namespace {

// An argument in a form a failing case can print: I:12, B:true, S:"..", N, W:word.
std::string describe(const Arg& a) {
    // Each kind reads only its own field of the Arg, and the prefix keeps kinds apart: the word
    // true would print W:true, the boolean B:true.
    switch (a.kind) {
        case Arg::Kind::Int:
            return "I:" + std::to_string(a.number);
        case Arg::Kind::Bool:
            return std::string("B:") + (a.flag ? "true" : "false");
        case Arg::Kind::String:
            return "S:" + cLiteral(a.text);
        case Arg::Kind::Null:
            return "N";
        case Arg::Kind::Word:
            return "W:" + a.text;
    }
    // Reached only by a kind outside the cases above; no expected value has this form, so such an
    // argument fails its case.
    return "?";
}

// The args are written as describe() prints them, so one string comparison checks both the kind
// and the value of an argument.
struct ParseCase {
    const char* line;
    const char* name;  // "" for a line with no statement
    std::vector<std::string> args;
};

// The strings are escaped twice, once for C++ and once for the script or for cLiteral. In
// "\\x41\\x7e\\x00z" the parser sees three hex escapes and a z, makes the four bytes A, ~, zero
// and z, and describe() prints the zero as \x00 again. A leading zero does not mean octal: 010 is
// 10. A sign may stand before hex: -0x10 is -16.
const ParseCase kParses[] = {
    {"TvoutSetResolution 1080", "TvoutSetResolution", {"I:1080"}},
    {"x 0x438 0X1f -0x10", "x", {"I:1080", "I:31", "I:-16"}},
    {"x -90 010 0 -0", "x", {"I:-90", "I:10", "I:0", "I:0"}},
    {"x 2147483647 -2147483648 0x7fffffff", "x", {"I:2147483647", "I:-2147483648", "I:2147483647"}},
    {"x \"Hello\\nWorld\" 20", "x", {"S:\"Hello\\nWorld\"", "I:20"}},
    {"x \"a\\tb\\rc\\\\d\\\"e\"", "x", {"S:\"a\\tb\\rc\\\\d\\\"e\""}},
    {"x \"\\x41\\x7e\\x00z\"", "x", {"S:\"A~\\x00z\""}},
    {"x \"\\xFF\"", "x", {"S:\"\\xff\""}},
    {"x \"\" null true false", "x", {"S:\"\"", "N", "B:true", "B:false"}},
    {"x \"a # b\" 1   # the rest is a comment", "x", {"S:\"a # b\"", "I:1"}},
    {"\tx\t/data/log/a.txt\t", "x", {"W:/data/log/a.txt"}},
    {"x \"안녕 Привет\"", "x", {"S:\"안녕 Привет\""}},
    {"x a#b", "x", {"W:a#b"}},
    {"snapshot 01-intro.png 1.5 -x", "snapshot", {"W:01-intro.png", "W:1.5", "W:-x"}},
    {"", "", {}},
    {"   ", "", {}},
    {"# a comment", "", {}},
    {"   # an indented comment \"unterminated", "", {}},
};

// A line that fails to parse ends the whole test, since its statement would mean nothing; a wrong
// name or argument only marks its case and the loop goes on.
TEST(ScriptParse, LinesGiveTheirNameAndTypedArguments) {
    for (const ParseCase& c : kParses) {
        SCOPED_TRACE(c.line);
        // New for each line, so that no argument of the case before can be taken for one of this
        // line.
        Statement s;
        std::string error;
        ASSERT_TRUE(parseLine(c.line, &s, &error)) << error;
        EXPECT_EQ(c.name, s.name);
        std::vector<std::string> got;
        for (const Arg& a : s.args) got.push_back(describe(a));
        EXPECT_EQ(c.args, got);
    }
}

// Looks at the bytes themselves, where the table above sees a zero byte only through cLiteral.
TEST(ScriptParse, EmbeddedZeroByteIsKeptInTheString) {
    Statement s;
    std::string error;
    ASSERT_TRUE(parseLine("x \"a\\x00b\"", &s, &error));
    ASSERT_EQ(1u, s.args.size());
    // The length is given because a std::string made from the bare literal would stop at the zero
    // byte and hold just "a".
    EXPECT_EQ(std::string("a\0b", 3), s.args[0].text);
}

struct ErrorCase {
    const char* line;
    const char* message;  // a part of the message
};

// In the third case the backslash escapes the last quote, so the string never closes. 2147483648
// and 0x80000000 are the same number, one past the largest 32-bit int. Starting with a digit does
// not by itself make a word a bad integer: 12ab and 1e5 are refused here, while 1.5 and
// 01-intro.png pass as words in the table of good lines.
const ErrorCase kErrors[] = {
    {"x \"abc", "unterminated string"},
    {"x \"abc\\", "unterminated string"},
    {"x \"abc\\\"", "unterminated string"},
    {"x \"\\x4\"", "bad escape \\x"},
    {"x \"\\xg0\"", "bad escape \\x"},
    {"x \"\\x", "bad escape \\x"},
    {"x \"\\q\"", "unknown escape \\q"},
    {"x 2147483648", "integer out of range: 2147483648"},
    {"x -2147483649", "integer out of range"},
    {"x 0x80000000", "integer out of range"},
    {"x 99999999999999999999999999", "integer out of range"},
    {"x 12ab", "bad integer: 12ab"},
    {"x 0x", "bad integer: 0x"},
    {"x 1e5", "bad integer: 1e5"},
    {"x \"a\"b", "a blank must follow"},
    {"x ab\"c", "stray \""},
    {"1 x", "starts with its name"},
    {"\"x\" 1", "starts with its name"},
    {"null", "starts with its name"},
};

TEST(ScriptParse, MalformedLinesAreRefusedWithWhatIsWrong) {
    for (const ErrorCase& c : kErrors) {
        SCOPED_TRACE(c.line);
        Statement s;
        std::string error;
        EXPECT_FALSE(parseLine(c.line, &s, &error));
        EXPECT_NE(std::string::npos, error.find(c.message)) << error;
    }
}

// A minus counts as a sign only with a digit after it; -90 in the table above is an integer, - and
// -x are words.
TEST(ScriptParse, LoneMinusIsAWordNotANumber) {
    Statement s;
    std::string error;
    ASSERT_TRUE(parseLine("x - -x", &s, &error)) << error;
    ASSERT_EQ(2u, s.args.size());
    EXPECT_EQ(Arg::Kind::Word, s.args[0].kind);
    EXPECT_EQ(Arg::Kind::Word, s.args[1].kind);
}

// The bytes are a std::string, not a char pointer, so that a case can hold a zero byte.
struct LiteralCase {
    std::string bytes;
    const char* literal;
};

// Bytes that form no valid UTF-8 come out as one \x escape each, while valid text passes
// unchanged. U+00A0 is the first code point after the C1 range, so it marks where escaping must
// stop. The C1 input is split into two literals because a C++ hex escape takes every hex digit
// that follows: \x9b2 would be read as one number.
TEST(Escape, CLiteralEscapesControlsQuotesAndBrokenUtf8Only) {
    // C1 controls are escaped byte by byte: a terminal may take U+009B for ESC [.
    const LiteralCase kCases[] = {
        {"Hello\nWorld", "\"Hello\\nWorld\""},
        {"tab\there\r", "\"tab\\there\\r\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {std::string("\0\x1b\x7f", 3), "\"\\x00\\x1b\\x7f\""},
        {"안녕", "\"안녕\""},
        {"\xc3", "\"\\xc3\""},                    // cut sequence
        {"\xc0\xaf", "\"\\xc0\\xaf\""},           // overlong
        {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},  // surrogate
        {"\xff", "\"\\xff\""},
        {"a\xc2\x9b"
         "2J\xc2\x85",
         "\"a\\xc2\\x9b2J\\xc2\\x85\""},               // C1 controls
        {"\xc2\xa0\xc2\xbf", "\"\xc2\xa0\xc2\xbf\""},  // not controls
    };
    for (const LiteralCase& c : kCases) {
        SCOPED_TRACE(c.literal);
        EXPECT_EQ(c.literal, cLiteral(c.bytes));
    }
    // Unlike cLiteral, this adds no quotes and leaves quotes and backslashes as they are. The \n
    // in the result was already a backslash and an n in the input; the \t and \x01 come from a
    // real tab and a real control byte.
    EXPECT_EQ("say \"hi\"\\n\\tok \\x01", escapeControls("say \"hi\"\\n\tok \x01"));
}

}  // namespace
}  // namespace sim
}  // namespace tvout
