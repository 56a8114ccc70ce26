// The prompt at a terminal, typed at as a user types: history, completion and
// Ctrl-C, on a pseudo-terminal.

#include <filesystem>
#include <string>
#include <vector>

#include "Pty.h"
#include "SimTest.h"

namespace tvout {
namespace sim {
namespace test {
namespace {

namespace fs = std::filesystem;

const char kUp[] = "\x1b[A";
const char kEnter[] = "\r";
const char kCtrlC[] = "\x03";
// The end of a session. Not Ctrl-D: one typed in the moment between two
// prompts reaches the terminal outside the line editor and is lost there.
const char kQuit[] = "quit\r";

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class PromptTest : public ::testing::Test {
protected:
    std::vector<std::string> env() const {
        return {"XDG_STATE_HOME=" + mState.path(), "TMPDIR=" + mTmp.path()};
    }
    ScratchFolder mCwd, mState, mTmp;
};

TEST_F(PromptTest, UpThenEnterRepeatsTheLastStatementAlsoInTheNextRun) {
    const std::string kFirst = "\nfirst\r\n";
    {
        PtyProgram sim({}, mCwd.path(), env());
        ASSERT_TRUE(sim.waitForPrompt()) << sim.output();
        sim.type(std::string("echo \"first\"") + kEnter);
        // Each key waits for the prompt, so that the history holds the line.
        ASSERT_TRUE(sim.waitFor(kFirst + "tvout> ")) << sim.output();
        sim.type(std::string(kUp) + kEnter);
        ASSERT_TRUE(sim.waitFor(kFirst + "tvout> ", sim.output().find(kFirst) + 1)) << sim.output();
        sim.type(kQuit);
        EXPECT_EQ(0, sim.wait()) << sim.output();
        EXPECT_EQ(2u, count(sim.output(), kFirst)) << sim.output();
    }
    EXPECT_TRUE(fs::exists(mState.file("tvout-sim/history")));
    PtyProgram again({}, mCwd.path(), env());
    ASSERT_TRUE(again.waitForPrompt()) << again.output();
    again.type(std::string(kUp) + kEnter);
    ASSERT_TRUE(again.waitFor(kFirst + "tvout> ")) << again.output();
    again.type(kQuit);
    EXPECT_EQ(0, again.wait());
    EXPECT_EQ(1u, count(again.output(), kFirst)) << again.output();
}

TEST_F(PromptTest, TabCompletesAnOperationName) {
    PtyProgram sim({}, mCwd.path(), env());
    ASSERT_TRUE(sim.waitForPrompt()) << sim.output();
    // The terminal shows the completion by moving the cursor; the call shows the line.
    sim.type(std::string("TvoutPostSub\t\"x\" 20") + kEnter);
    ASSERT_TRUE(sim.waitFor("= 0\r\ntvout> ")) << sim.output();
    sim.type(kQuit);
    EXPECT_EQ(0, sim.wait());
    EXPECT_NE(std::string::npos, sim.output().find("> TvoutPostSubtitle(\"x\", 20)"))
        << sim.output();
}

// The prompt's own descriptors (its wake-up and resize pipes) stay out of the numbers
// the library's files get, so a trace typed at the prompt reads as a script's does.
TEST_F(PromptTest, TheTraceNumbersTheLibrarysFilesAsAScriptRunDoes) {
    PtyProgram sim({"--trace=sys"}, mCwd.path(), env());
    ASSERT_TRUE(sim.waitForPrompt()) << sim.output();
    sim.type(std::string("TvoutSetGpuLock \"/data/gpu\" 3") + kEnter);
    ASSERT_TRUE(sim.waitFor("= 1\r\ntvout> ")) << sim.output();
    sim.type(kQuit);
    EXPECT_EQ(0, sim.wait());
    EXPECT_NE(std::string::npos,
              sim.output().find("sys: open(\"/data/gpu\", O_WRONLY|O_CREAT|O_TRUNC|O_NONBLOCK, "
                                "0666) = 3"))
        << sim.output();
}

TEST_F(PromptTest, CtrlCDropsTheLineBeingTyped) {
    PtyProgram sim({}, mCwd.path(), env());
    ASSERT_TRUE(sim.waitForPrompt()) << sim.output();
    sim.type("echo \"dropped\"");
    ASSERT_TRUE(sim.waitFor("\"dropped\"")) << sim.output();
    sim.type(kCtrlC);
    ASSERT_TRUE(sim.waitFor("^C")) << sim.output();
    ASSERT_TRUE(sim.waitForPrompt(sim.output().find("^C"))) << sim.output();
    sim.type(std::string("echo \"kept\"") + kEnter);
    ASSERT_TRUE(sim.waitFor("\nkept\r\ntvout> ")) << sim.output();
    sim.type(kQuit);
    EXPECT_EQ(0, sim.wait());
    EXPECT_NE(std::string::npos, sim.output().find("\nkept\r\n")) << sim.output();
    EXPECT_EQ(std::string::npos, sim.output().find("\ndropped\r\n")) << sim.output();
}

TEST_F(PromptTest, CtrlCDuringAScriptEndsTheRunCleanlyWithStatus130) {
    std::string script = "TvoutSetResolution 1080\nTvoutSetSubtitleStatus true\n";
    for (int i = 0; i < 200000; ++i) script += "TvoutPostSubtitle \"line\" 20\n";
    writeFile(mCwd.file("long.tvout"), script);
    PtyProgram sim({"long.tvout"}, mCwd.path(), env());
    ASSERT_TRUE(sim.waitFor("> TvoutPostSubtitle(")) << sim.output();
    bool sandboxMade = false;
    for (const auto& entry : fs::directory_iterator(mTmp.path()))
        sandboxMade |= entry.path().filename().string().rfind("tvout-sim-", 0) == 0;
    EXPECT_TRUE(sandboxMade);
    sim.type(kCtrlC);
    EXPECT_EQ(130, sim.wait());
    EXPECT_NE(std::string::npos, sim.output().find(": stopped by Ctrl-C"))
        << sim.output().substr(0, 2000);
    const std::string& out = sim.output();
    EXPECT_NE(std::string::npos, out.find("> ~TvoutInterface()"))
        << out.substr(out.size() > 600 ? out.size() - 600 : 0);
    EXPECT_TRUE(fs::is_empty(mTmp.path()));
}

// Typed text in the world's scripts, edited with the keys a user has, reaches
// the library byte for byte: the default message file holds what the call got.
const char kLeft[] = "\x1b[D";
const char kRight[] = "\x1b[C";
const char kBackspace[] = "\x7f";
const char kDelete[] = "\x1b[3~";
const char kCtrlA[] = "\x01";
const char kCtrlE[] = "\x05";
const char kCtrlR[] = "\x12";
const char kCtrlD[] = "\x04";
const char kMetaB[] =
    "\x1b"
    "b";
const char kMetaF[] =
    "\x1b"
    "f";
const char kMetaD[] =
    "\x1b"
    "d";
const char kMetaBackspace[] = "\x1b\x7f";
// Typed at a terminal with standard output going to a file: no prompt, banner
// or history, as nothing of them would reach the person; the lines are the
// terminal's own (a Tab stays a tab, Ctrl-D at a line's start ends the input),
// and a wrong one is told and the next one read, as at the prompt.
TEST_F(PromptTest, WithOutputToAFileTheTerminalIsReadWithoutThePromptAndForgivesAWrongLine) {
    const std::string file = mCwd.file("redir.out");
    PtyProgram sim({}, mCwd.path(), env(), file);
    ASSERT_TRUE(sim.started());
    sim.type(std::string("Bogus") + kEnter + "echo \"a\tb\"" + kEnter + "\x04");
    EXPECT_EQ(0, sim.wait()) << sim.output();
    EXPECT_NE(std::string::npos, sim.output().find("<stdin>:1: unknown statement Bogus"))
        << sim.output();
    const std::string out = readFile(file);
    EXPECT_EQ(0u, out.find("> TvoutInterface()\n")) << out;
    EXPECT_NE(std::string::npos, out.find("\na\\tb\n> ~TvoutInterface()\n")) << out;
    EXPECT_EQ(std::string::npos, out.find("tvout> ")) << out;
    EXPECT_EQ(std::string::npos, sim.output().find("tvout> ")) << sim.output();
    EXPECT_FALSE(fs::exists(mState.file("tvout-sim/history")));
}

// A file at the history's path that the prompt did not read is the user's:
// the session's lines do not replace it.
TEST_F(PromptTest, AHistoryThatWasNotReadIsLeftAsItWas) {
    const std::string kPlain = "TvoutGetStatus\nlayers\n";
    const std::string path = mState.file("tvout-sim/history");
    fs::create_directories(mState.file("tvout-sim"));
    writeFile(path, kPlain);
    PtyProgram sim({}, mCwd.path(), env());
    ASSERT_TRUE(sim.waitForPrompt()) << sim.output();
    sim.type(std::string("echo \"typed\"") + kEnter);
    ASSERT_TRUE(sim.waitFor("\ntyped\r\n")) << sim.output();
    sim.type(kQuit);
    EXPECT_EQ(0, sim.wait()) << sim.output();
    EXPECT_EQ(1u, count(sim.output(), "is not read, and will not be written")) << sim.output();
    EXPECT_EQ(kPlain, readFile(path));
}

// A paste is typed as keys: a long one reaches the statement whole, marks and
// wide characters with it.
TEST_F(PromptTest, ALongPasteReachesTheStatementWhole) {
    std::string text;
    while (text.size() < 20000) text += "paste e\xcc\x81 \xe4\xb8\x96 ";
    PtyProgram sim({}, mCwd.path(), env());
    ASSERT_TRUE(sim.waitForPrompt()) << sim.output();
    sim.type("echo \"" + text + "\"" + kEnter);
    ASSERT_TRUE(sim.waitFor("\"\r\n" + text + "\r\n")) << sim.output().size();
    sim.type(kQuit);
    EXPECT_EQ(0, sim.wait());
}

const char kSet[] = "TvoutSetDefaultString \"";
// The console's, tmux's and screen's, rxvt's, xterm's two.
const char* const kHomes[] = {"\x1b[1~", "\x1b[7~", "\x1b[H", "\x1bOH"};
const char* const kEnds[] = {"\x1b[4~", "\x1b[8~", "\x1b[F", "\x1bOF"};
// Insert, Page Up and Down, F1 to F12 in xterm's forms and the console's F1,
// Ctrl-F1, Shift-Tab, and a sequence no key sends.
const char kNothing[] =
    "\x1b[2~\x1b[5~\x1b[6~\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~"
    "\x1b[21~\x1b[23~\x1b[24~\x1b[[A\x1b[1;5P\x1b[Z\x1b[99;9~";
const char kAcute[] = "\xcc\x81";  // U+0301, a combining mark

std::string times(int n, const std::string& key) {
    std::string keys;
    for (int i = 0; i < n; ++i) keys += key;
    return keys;
}

struct TypedCase {
    const char* what;
    std::string keys;  // up to Enter
    std::string text;  // what the library got
    // Typed first, before the rest: keys that end in a search (Ctrl-R and a
    // pattern), which the search shows before the rest comes.
    std::string waitBefore = "";
};

std::vector<TypedCase> typedCases() {
    return {
        {"accents", std::string(kSet) + "café crème Ærø\"", "café crème Ærø"},
        // Not composed into U+00E9: the bytes typed are the bytes passed.
        {"combining mark", std::string(kSet) + "e" + kAcute + "te" + kAcute + "\"",
         std::string("e") + kAcute + "te" + kAcute},
        {"Arabic, Hindi and an emoji", std::string(kSet) + "مرحبا नमस्ते 😀\"", "مرحبا नमस्ते 😀"},
        // A lead byte with no character after it goes in as the letter of its
        // value, and the byte after it is kept.
        {"a byte that is not UTF-8", std::string(kSet) + "\xc3x\"", "\xc3\x83x"},
        {"left over wide characters", std::string(kSet) + "你好世界\"" + times(3, kLeft) + "X",
         "你好X世界"},
        {"left over a character and its mark",
         std::string(kSet) + "ae" + kAcute + "b\"" + times(3, kLeft) + "Z",
         std::string("aZe") + kAcute + "b"},
        {"right over an emoji and a marked character",
         std::string(kSet) + "😀e" + kAcute + "z\"" + kCtrlA + times(23 + 2, kRight) + "Y",
         std::string("😀e") + kAcute + "Yz"},
        {"backspace over a wide character", std::string(kSet) + "ab你\"" + kLeft + kBackspace,
         "ab"},
        {"delete over a character and its mark",
         std::string(kSet) + "xe" + kAcute + "y\"" + times(3, kLeft) + kDelete, "xy"},
        // स्ते goes whole: the virama joins स to त, which takes its vowel sign.
        {"backspace over Hindi letters and their signs",
         std::string(kSet) + "नमस्ते\"" + kLeft + kBackspace + kBackspace, "न"},
        // What the terminal shows as one goes as one: a flag (a pair of
        // regional indicators), a joined family, an emoji and its skin tone,
        // a keycap.
        {"left over a flag, a family and a skin tone",
         std::string(kSet) + "a👍🏽b👨‍👩‍👧c🇯🇵d\"" + times(3, kLeft) + "1" +
             times(3, kLeft) + "2" + times(3, kLeft) + "3",
         "a3👍🏽b2👨‍👩‍👧c1🇯🇵d"},
        {"right over a keycap and a flag",
         std::string(kSet) + "1️⃣🇯🇵🇫🇷x\"" + kCtrlA + times(23 + 2, kRight) + "Y",
         "1️⃣🇯🇵Y🇫🇷x"},
        // The flags pair from the start: 🇵🇫 is not one.
        {"backspace and Ctrl-D over flags",
         std::string(kSet) + "x👍🏽🇯🇵🇫🇷\"" + times(2, kLeft) + kBackspace + kCtrlD,
         "x👍🏽"},
        {"word moves over keycaps",
         std::string(kSet) + "x 1️⃣2️⃣\"" + kMetaB + kMetaF + "Y", "x 1️⃣2️⃣Y"},
        {"word deletes over keycaps and a skin tone",
         std::string(kSet) + "x 1️⃣2️⃣ y👍🏽z\"" + kLeft + kMetaBackspace + kMetaB +
             kMetaB + kMetaD,
         "x  y👍🏽"},
        {"Ctrl-A and Ctrl-E", std::string("世界\"") + kCtrlA + kSet + kCtrlE + kLeft + "!",
         "世界!"},
        {"up brings the last line back", std::string(kUp) + kLeft + "+", "世界!+"},
        // Ctrl-C ends the search and gives back the line and the cursor it
        // started from, also a line of the history that was being changed.
        {"Ctrl-C in a search from a changed line of the history", std::string(kCtrlC) + "#",
         "世界!~#", std::string(kUp) + kLeft + kBackspace + "~" + kCtrlR + "x"},
        {"Ctrl-C in a search", std::string(kCtrlC) + "c\"", "abc",
         std::string(kSet) + "ab" + kCtrlR + "!"},
        // The newest line that holds the pattern, then with Ctrl-R an older one.
        {"a search for a wide character", std::string(kCtrlR), "世界!+",
         std::string(kCtrlR) + "世"},
        {"a search for a marked character", "", std::string("e") + kAcute + "te" + kAcute,
         std::string(kCtrlR) + "te" + kAcute},
        // The forms of Home and End that terminals send, whatever TERM says;
        // none types a part of itself into the line.
        {"Home in its forms",
         std::string("d\"") + kHomes[0] + "c" + kHomes[1] + "b" + kHomes[2] + "a" + kHomes[3] +
             kSet,
         "abcd"},
        {"End in its forms",
         std::string(kSet) + "a" + kCtrlA + kEnds[0] + "b" + kCtrlA + kEnds[1] + "c" + kCtrlA +
             kEnds[2] + "d" + kCtrlA + kEnds[3] + "\"",
         "abcd"},
        {"keys that type nothing", std::string(kSet) + "a" + kNothing + "b\"", "ab"},
        {"Ctrl and Alt arrows go by words",
         std::string(kSet) + "ab cd\"" + "\x1b[1;5D\x1b[1;5D" + "X" + "\x1b[1;5C" + "Y" +
             "\x1b\x1b[D" + "Z" + "\x1bOd" + "W" + "\x1b[1;3C" + "V",
         "WZXabYV cd"},
        {"Delete and Ctrl-Delete",
         std::string(kSet) + "abc de\"" + times(6, kLeft) + "\x1b[3~\x1b[3;5~", "a de"},
    };
}

class TypedTextTest : public PromptTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TypedTextTest, ReachesTheLibraryAsTyped) {
    std::vector<std::string> environment = env();
    environment.push_back(std::string("LANG=") + GetParam());
    environment.push_back(std::string("LC_ALL=") + GetParam());
    PtyProgram sim({"--root", mCwd.file("root")}, mCwd.path(), environment);
    ASSERT_TRUE(sim.waitForPrompt()) << sim.output();
    const std::string file = mCwd.file("root/data/log/TvoutString.txt");
    for (const TypedCase& c : typedCases()) {
        SCOPED_TRACE(c.what);
        size_t from = sim.output().size();
        if (!c.waitBefore.empty()) {
            sim.type(c.waitBefore);
            // The search shows its pattern once it has taken it and looked:
            // Ctrl-C comes to a search that waits for a key.
            const std::string pattern = c.waitBefore.substr(c.waitBefore.rfind(kCtrlR) + 1);
            ASSERT_TRUE(sim.waitFor("search \"" + pattern + "\": ", from))
                << sim.output().substr(from);
        }
        sim.type(c.keys + kEnter);
        const std::string call = "> TvoutSetDefaultString(\"" + c.text + "\")\r\n";
        ASSERT_TRUE(sim.waitFor(call, from)) << sim.output().substr(from);
        ASSERT_TRUE(sim.waitFor("= 1\r\n", from)) << sim.output().substr(from);
        ASSERT_TRUE(sim.waitForPrompt(sim.output().find(call, from))) << sim.output().substr(from);
        EXPECT_EQ(c.text, readFile(file));
    }
    sim.type(kQuit);
    EXPECT_EQ(0, sim.wait()) << sim.output();
}

// At a terminal in a UTF-8 locale, and in "C", which names no encoding: the
// editor reads UTF-8 in both.
INSTANTIATE_TEST_SUITE_P(Locale, TypedTextTest, ::testing::Values("C.UTF-8", "C"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "C" ? "C" : "Utf8";
                         });

}  // namespace
}  // namespace test
}  // namespace sim
}  // namespace tvout
