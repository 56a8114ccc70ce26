// expect: a script's checks of the last result, the layers, the files and the
// log, as an integrator writes them; one that does not hold ends the run with
// its line and status 1, a wrong one with status 2.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SimTest.h"
#include "surfaceflinger/SurfaceComposerClient.h"

namespace tvout {
namespace sim {
namespace test {
namespace {

namespace fs = std::filesystem;

// Lines 1 to 5: a subtitle on the TV, a file in the sandbox, and a last call
// that logs one line.
const char kPrelude[] =
    "TvoutSetResolution 1080\n"
    "TvoutSetSubtitleStatus true\n"
    "TvoutPostSubtitle \"Hello\" 20\n"
    "file /data/log/note.txt \"café\\n\"\n"
    "TvoutGetResolution\n";

struct ExpectCase {
    std::string script;  // after the prelude, unless it starts with "!"
    int status;          // 0: every expectation held
    int line;
    std::string message;  // what follows "test.tvout:LINE: "
};

const std::string kUsage =
    "usage: expect = INT | layer NAME shown|hidden|absent | layer NAME size W H | layer NAME at X "
    "Y | layer NAME posts N | file PATH \"TEXT\" | no file PATH | log \"TEXT\"";
std::string wrong(const std::string& fault) { return "expect: " + fault + "; " + kUsage; }
// 79 letters, then a character whose second byte falls at the cut.
const std::string kLong = std::string(79, 'a') + "é" + std::string(20, 'b');

std::vector<ExpectCase> expectCases() {
    return {
        {"expect = 1080", 0, 0, ""},
        {"expect layer TvoutSubtitle shown\nexpect layer \"TvoutSubtitle\" shown", 0, 0, ""},
        {"expect layer TvoutSuspend absent", 0, 0, ""},
        {"expect layer TvoutSubtitle size 1920 1080\nexpect layer TvoutSubtitle at 0 702", 0, 0,
         ""},
        {"expect layer TvoutSubtitle posts 2", 0, 0, ""},
        {"expect file /data/log/note.txt \"café\\n\"", 0, 0, ""},
        {"expect no file /data/log/none.txt", 0, 0, ""},
        {"expect log \"mRealHeight = 1080\"\nexpect log \"I/Tvout: TvoutGetResolution\"", 0, 0, ""},
        // A host statement between leaves the last call as it was.
        {"echo \"x\"\nexpect = 1080", 0, 0, ""},

        {"expect = 1", 1, 6, "expected = 1, got 1080 from TvoutGetResolution"},
        {"TvoutPostSuspend \"x\"\nexpect = 1", 1, 7, "expected = 1, got 0 from TvoutPostSuspend"},
        {"!TvoutGetStatus\nexpect = 0\nexpect = 1", 1, 3,
         "expected = 1, got 0 from TvoutGetStatus"},
        {"!expect = 0", 1, 1, "expected = 0, got no result (no operation has run)"},
        {"expect layer TvoutSubtitle hidden", 1, 6,
         "expected layer TvoutSubtitle hidden, got shown"},
        {"expect layer TvoutSubtitle absent", 1, 6,
         "expected layer TvoutSubtitle absent, got shown"},
        {"expect layer TvoutSuspend shown", 1, 6, "expected layer TvoutSuspend shown, got absent"},
        {"TvoutSetSubtitleStatus false\nexpect layer TvoutSubtitle shown", 1, 7,
         "expected layer TvoutSubtitle shown, got absent"},
        {"expect layer TvoutSubtitle size 1920 378", 1, 6,
         "expected layer TvoutSubtitle size 1920 378, got size 1920 1080"},
        {"expect layer TvoutSubtitle at 0 0", 1, 6,
         "expected layer TvoutSubtitle at 0 0, got at 0 702"},
        {"expect layer TvoutSubtitle posts 1", 1, 6,
         "expected layer TvoutSubtitle posts 1, got posts 2"},
        {"expect file /data/log/note.txt \"cafe\\n\"", 1, 6,
         "expected file /data/log/note.txt \"cafe\\n\", got \"café\\n\""},
        {"expect file /data/log/note.txt \"café\"", 1, 6,
         "expected file /data/log/note.txt \"café\", got \"café\\n\""},
        {"expect file /data/log/none.txt \"\"", 1, 6,
         "expected file /data/log/none.txt \"\", got no file"},
        {"expect file /data/log \"x\"", 1, 6, "expected file /data/log \"x\", got a folder"},
        // Past 80 bytes, where the texts first differ, with the bytes around it.
        {"file /data/long.txt \"" + kLong + "\"\nexpect file /data/long.txt \"a\"", 1, 7,
         "expected file /data/long.txt \"a\", got 101 bytes, not 1, first different at byte 1: \"" +
             std::string(25, 'a') + "\"... where the text expected has \"a\""},
        {"file /data/end.txt \"" + std::string(89, 'x') + "A\"\nexpect file /data/end.txt \"" +
             std::string(89, 'x') + "B\"",
         1, 7,
         "expected file /data/end.txt \"" + std::string(80, 'x') +
             "\"... (90 bytes), got 90 bytes, first different at byte 89: ...\"" +
             std::string(24, 'x') + "A\" where the text expected has ...\"" + std::string(24, 'x') +
             "B\""},
        // The first differing byte inside a character: both sides show it whole.
        {"file /data/accent.txt \"" + std::string(85, 'a') +
             "é\\n\"\nexpect file /data/accent.txt \"" + std::string(85, 'a') + "è\\t\"",
         1, 7,
         "expected file /data/accent.txt \"" + std::string(80, 'a') +
             "\"... (88 bytes), got 88 bytes, first different at byte 85: ...\"" +
             std::string(24, 'a') + "é\\n\" where the text expected has ...\"" +
             std::string(24, 'a') + "è\\t\""},
        {"expect no file /data/log/note.txt", 1, 6,
         "expected no file /data/log/note.txt, got a file of 6 bytes"},
        {"expect no file /data/log", 1, 6, "expected no file /data/log, got a folder"},
        {"expect file /data/link \"café\\n\"", 0, 0, ""},
        {"expect no file /data/link", 1, 6, "expected no file /data/link, got a link"},
        {"expect no file /data/fifo", 1, 6,
         "expected no file /data/fifo, got a file that is not regular"},
        {"expect file /data/fifo \"x\"", 2, 6,
         "expect: cannot read /data/fifo: it is not a regular file"},
        {"expect log \"mRealWidth = 1280\"", 1, 6,
         "expected log \"mRealWidth = 1280\", got no such line of the 1 line from "
         "TvoutGetResolution, the last \"I/Tvout: TvoutGetResolution = 1080, mRealWidth = 1920, "
         "mRealHeight = 1080\""},
        {"TvoutPostSubtitle \"x\" 20\nexpect log \"x\"", 1, 7,
         "expected log \"x\", got no log line from TvoutPostSubtitle"},
        {"!expect log \"x\"", 1, 1, "expected log \"x\", got no log (no operation has run)"},

        {"expect", 2, 6, kUsage},
        {"expect layer TvoutSubtitle", 2, 6, kUsage},
        {"expect layer TvoutSubtitle size 10", 2, 6, kUsage},
        {"expect file /data/log/note.txt", 2, 6, kUsage},
        // A wrong word is named, then the usage.
        {"expect = x", 2, 6, wrong("argument 2 must be an integer, not x")},
        {"expect = false", 2, 6, wrong("argument 2 must be an integer, not false")},
        {"expect = 1#x", 2, 6, wrong("argument 2 must be an integer, not 1#x")},
        {"expect =1", 2, 6, wrong("argument 1 must be =, layer, file, no or log, not =1")},
        {"expect = 1 2", 2, 6, wrong("argument 3 (2) is one more than expect = INT takes")},
        {"expect layer 7 shown", 2, 6, wrong("argument 2 must be a path or name, not 7")},
        {"expect layer TvoutSubtitle visible", 2, 6,
         wrong("argument 3 must be shown, hidden, absent, size, at or posts, not visible")},
        {"expect layer TvoutSubtitle shown 1", 2, 6,
         wrong("argument 4 (1) is one more than expect layer NAME shown takes")},
        {"expect layer TvoutSubtitle at 0 x", 2, 6, wrong("argument 5 must be an integer, not x")},
        {"expect file /data/log/note.txt café", 2, 6,
         wrong("argument 3 must be a string in double quotes, not café")},
        {"expect file /data/log/note.txt \"x\" \"y\"", 2, 6,
         wrong("argument 4 (\"y\") is one more than expect file PATH \"TEXT\" takes")},
        {"expect no /data/log/note.txt", 2, 6,
         wrong("argument 2 must be file (expect no file PATH), not /data/log/note.txt")},
        {"expect log mRealWidth", 2, 6,
         wrong("argument 2 must be a string in double quotes, not mRealWidth")},
        {"expect file data/x \"t\"", 2, 6, "expect: device path \"data/x\" does not start with /"},
        {"expect no file /data/../x", 2, 6, "expect: device path \"/data/../x\" has a .. part"},
    };
}

TEST_F(RunnerTest, AnExpectationThatDoesNotHoldEndsTheRunWithItsLineAndStatus1) {
    // What a host may have put in the sandbox: a link to the note, and a FIFO
    // that a read would wait on for ever.
    fs::create_directories(deviceFile("/data"));
    fs::create_symlink("log/note.txt", deviceFile("/data/link"));
    ASSERT_EQ(0, mkfifo(deviceFile("/data/fifo").c_str(), 0600));
    for (const ExpectCase& c : expectCases()) {
        SCOPED_TRACE(c.script);
        const bool bare = c.script[0] == '!';
        Run r = run((bare ? c.script.substr(1) : kPrelude + c.script) + "\necho \"after\"\n");
        EXPECT_EQ(c.status, r.status);
        if (c.status == 0) {
            EXPECT_EQ("", r.err);
            EXPECT_NE(std::string::npos, r.out.find("\nafter\n"));
            continue;
        }
        const std::string want = "test.tvout:" + std::to_string(c.line) + ": " + c.message;
        // A failed expectation's line is all ours; an error may say more of why.
        if (c.status == 1)
            EXPECT_EQ(want + "\n", r.err);
        else
            EXPECT_EQ(0u, r.err.find(want)) << r.err;
        EXPECT_EQ(1u, splitLines(r.err).size()) << r.err;
        EXPECT_EQ(std::string::npos, r.out.find("after")) << r.out;
    }
}

TEST_F(RunnerTest, TypedAtATerminalAFailedExpectationIsToldAndStaysInTheStatus) {
    Run held = run("expect layer TvoutSubtitle shown\necho \"on\"\n", 0, true);
    EXPECT_EQ(1, held.status);
    EXPECT_EQ("test.tvout:1: expected layer TvoutSubtitle shown, got absent\n", held.err);
    EXPECT_NE(std::string::npos, held.out.find("\non\n"));

    // A wrong line, told and typed again, is no failure of the session.
    for (const char* lines : {"Bogus\nexpect = 1\n", "expect = 1\nhelp nothing\n"}) {
        SCOPED_TRACE(lines);
        EXPECT_EQ(1, run(lines, 0, true).status);
    }
    Run typo = run("Bogus\nhelp nothing\nTvoutGetStatus\n", 0, true);
    EXPECT_EQ(0, typo.status);
    EXPECT_NE(std::string::npos, typo.err.find("help: there is no statement nothing")) << typo.err;
}

// The library shows every layer it makes; a layer another client made and
// never showed is hidden, not absent.
TEST(Expect, ALayerThatIsNotShownIsHidden) {
    ScratchFolder scratch;
    RunnerConfig config;
    config.out = scratch.file("out");
    config.root = scratch.file("root");
    std::ostringstream out;
    Runner runner(config, out);
    std::string error;
    ASSERT_TRUE(runner.start(&error)) << error;
    android::sp<android::SurfaceComposerClient> client = new android::SurfaceComposerClient();
    android::sp<android::SurfaceControl> layer = client->createSurface(
        android::String8("Other"), 0, 16, 16, android::PIXEL_FORMAT_RGBA_8888, 0);
    ASSERT_TRUE(layer != nullptr);

    EXPECT_TRUE(runner.runLine("expect layer Other hidden", &error)) << error;
    EXPECT_FALSE(runner.runLine("expect layer Other shown", &error));
    EXPECT_EQ("expected layer Other shown, got hidden", error);
    EXPECT_TRUE(runner.expectationFailed());
    EXPECT_FALSE(runner.runLine("expect layer Other", &error));
    EXPECT_FALSE(runner.expectationFailed());
    layer = nullptr;
    client = nullptr;
    runner.finish();
}

}  // namespace
}  // namespace test
}  // namespace sim
}  // namespace tvout
