// The prompt at a terminal, typed at as a user types: history, completion and
// Ctrl-C, on a pseudo-terminal.

#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace test
}  // namespace sim
}  // namespace tvout
