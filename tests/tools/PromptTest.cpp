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
const char kCtrlD[] = "\x04";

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
    {
        PtyProgram sim({}, mCwd.path(), env());
        ASSERT_TRUE(sim.waitFor("tvout> ")) << sim.output();
        sim.type(std::string("echo \"first\"") + kEnter);
        ASSERT_TRUE(sim.waitFor("\nfirst\r\n")) << sim.output();
        sim.type(std::string(kUp) + kEnter);
        ASSERT_TRUE(sim.waitFor("\nfirst\r\n", sim.output().find("\nfirst\r\n") + 1))
            << sim.output();
        sim.type(kCtrlD);
        EXPECT_EQ(0, sim.wait()) << sim.output();
    }
    EXPECT_TRUE(fs::exists(mState.file("tvout-sim/history")));
    PtyProgram again({}, mCwd.path(), env());
    ASSERT_TRUE(again.waitFor("tvout> ")) << again.output();
    again.type(std::string(kUp) + kEnter + kCtrlD);
    EXPECT_EQ(0, again.wait());
    EXPECT_EQ(1u, count(again.output(), "\nfirst\r\n")) << again.output();
}

TEST_F(PromptTest, TabCompletesAnOperationName) {
    PtyProgram sim({}, mCwd.path(), env());
    ASSERT_TRUE(sim.waitFor("tvout> ")) << sim.output();
    // The terminal shows the completion by moving the cursor; the call shows the line.
    sim.type(std::string("TvoutPostSub\t\"x\" 20") + kEnter + kCtrlD);
    EXPECT_EQ(0, sim.wait());
    EXPECT_NE(std::string::npos, sim.output().find("> TvoutPostSubtitle(\"x\", 20)"))
        << sim.output();
}

TEST_F(PromptTest, CtrlCDropsTheLineBeingTyped) {
    PtyProgram sim({}, mCwd.path(), env());
    ASSERT_TRUE(sim.waitFor("tvout> ")) << sim.output();
    sim.type("echo \"dropped\"");
    ASSERT_TRUE(sim.waitFor("\"dropped\"")) << sim.output();
    sim.type(kCtrlC);
    ASSERT_TRUE(sim.waitFor("^C")) << sim.output();
    sim.type(std::string("echo \"kept\"") + kEnter + kCtrlD);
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
    EXPECT_NE(std::string::npos, sim.output().find("> ~TvoutInterface()"));
    EXPECT_TRUE(fs::is_empty(mTmp.path()));
}

}  // namespace
}  // namespace test
}  // namespace sim
}  // namespace tvout
