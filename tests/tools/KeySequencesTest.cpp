// The prompt's key sequences: each is read whole, so that the editor never
// sees a part of one, and the forms of one key do the same.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <set>
#include <string>

#include "KeySequences.h"

namespace tvout {
namespace sim {
namespace test {
namespace {

std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Keys from a string, then the end of input.
struct Keys {
    std::wstring text;
    size_t at = 0;
    int operator()(wchar_t* c) {
        if (at == text.size()) return 0;
        *c = text[at++];
        return 1;
    }
};

struct ReadCase {
    const char* what;
    std::string afterEscape;
    std::string keys;  // what the editor sees
    wchar_t again;
    size_t left;  // keys not read
};

TEST(KeySequences, AnEscapeSequenceIsReadWholeAndOnlyABoundOneReachesTheEditor) {
    const ReadCase kCases[] = {
        {"End as tmux and the console send it", "[4~x", "\x1b[4~", 0, 1},
        {"Page Up, bound to type nothing", "[5~", "\x1b[5~", 0, 0},
        {"Ctrl-Left", "[1;5Dx", "\x1b[1;5D", 0, 1},
        {"the console's F1", "[[Ax", "\x1b[[A", 0, 1},
        {"rxvt's Shift-Delete, whose $ is its last byte", "[3$x", "\x1b[3$", 0, 1},
        {"a sequence no terminal key sends", "[99;7~x", "", 0, 1},
        {"one with a letter no key ends in", "[1;5Jx", "", 0, 1},
        {"Meta-F", "fx",
         "\x1b"
         "f",
         0, 1},
        {"Alt-X, or an ESC and a letter in pasted text: nothing of the prompt's, dropped", "xy", "",
         0, 1},
        {"Enter after a lone ESC, read as a key of its own", "\r", "", L'\r', 0},
        {"Alt-Left as ESC and the arrow", "\x1b[Dx", "\x1b[1;3D", 0, 1},
        {"Alt-Right in the arrow's other form", "\x1bOC", "\x1b[1;3C", 0, 0},
        {"Alt-Delete", "\x1b[3~", "\x1b[3;3~", 0, 0},
        {"Alt with a key that has a modifier already", "\x1b[1;5C", "\x1b[1;5C", 0, 0},
        // What cuts a sequence short is a key of its own: not typed as part of
        // it, nor lost.
        {"^G inside a sequence", "[1\x07x", "", 0x07, 1},
        {"a new sequence inside one", "[1\x1b[A", "", 0x1b, 2},
    };
    for (const ReadCase& c : kCases) {
        SCOPED_TRACE(c.what);
        Keys next{wide(c.afterEscape)};
        std::wstring keys = L"junk";
        wchar_t again = 1;
        EXPECT_EQ(1, readEscapeSequence(std::ref(next), &keys, &again));
        EXPECT_EQ(wide(c.keys), keys);
        EXPECT_EQ(c.again, again);
        EXPECT_EQ(c.left, next.text.size() - next.at);
    }
}

TEST(KeySequences, TheEndOfInputOrASignalInsideASequenceDropsIt) {
    Keys ended{L"[1;"};
    std::wstring keys;
    wchar_t again = 0;
    EXPECT_EQ(0, readEscapeSequence(std::ref(ended), &keys, &again));
    EXPECT_EQ(L"", keys);

    int calls = 0;
    auto interrupted = [&](wchar_t* c) {
        if (calls++ == 0) {
            *c = L'[';
            return 1;
        }
        errno = EINTR;
        return -1;
    };
    EXPECT_EQ(-1, readEscapeSequence(interrupted, &keys, &again));
    EXPECT_EQ(EINTR, errno);
    EXPECT_EQ(L"", keys);
}

// Every bound sequence is read back as itself, so none is cut before its end
// or run into the key after it, and none is bound twice.
TEST(KeySequences, EveryBoundSequenceIsReadAsItselfAndBoundOnce) {
    std::set<std::string> seen;
    for (const KeySequence& k : keySequences()) {
        SCOPED_TRACE(k.keys.substr(1));
        EXPECT_TRUE(seen.insert(k.keys).second);
        ASSERT_EQ('\x1b', k.keys[0]);
        Keys next{wide(k.keys.substr(1)) + L"x"};
        std::wstring keys;
        wchar_t again = 0;
        EXPECT_EQ(1, readEscapeSequence(std::ref(next), &keys, &again));
        EXPECT_EQ(wide(k.keys), keys);
        EXPECT_EQ(1u, next.text.size() - next.at);
    }
}

TEST(KeySequences, TheFormsOfAKeyDoTheSame) {
    struct Case {
        const char* keys;
        KeyAction action;
    };
    const Case kCases[] = {
        {"\x1b[1~", KeyAction::Home},       {"\x1b[7~", KeyAction::Home},
        {"\x1b[H", KeyAction::Home},        {"\x1bOH", KeyAction::Home},
        {"\x1b[4~", KeyAction::End},        {"\x1b[8~", KeyAction::End},
        {"\x1b[F", KeyAction::End},         {"\x1bOF", KeyAction::End},
        {"\x1b[1;5H", KeyAction::Home},     {"\x1b[4;2~", KeyAction::End},
        {"\x1b[2~", KeyAction::Ignore},     {"\x1b[6~", KeyAction::Ignore},
        {"\x1bOP", KeyAction::Ignore},      {"\x1b[24~", KeyAction::Ignore},
        {"\x1b[1;5D", KeyAction::WordLeft}, {"\x1b[1;3C", KeyAction::WordRight},
        {"\x1bOd", KeyAction::WordLeft},    {"\x1b[1;2D", KeyAction::Left},
        {"\x1b[3~", KeyAction::Delete},     {"\x1b[3;5~", KeyAction::DeleteWord},
        {"\x1b[3^", KeyAction::DeleteWord}, {"\x1b[1;5A", KeyAction::Up},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.keys).substr(1));
        KeyAction action = KeyAction::Left;
        ASSERT_TRUE(keyAction(wide(c.keys), &action));
        EXPECT_EQ(c.action, action);
    }
}

}  // namespace
}  // namespace test
}  // namespace sim
}  // namespace tvout
