// The runner: what a script prints, in which order, and what it refuses.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "Escape.h"
#include "Options.h"
#include "SimTest.h"
#include "TestPattern.h"
#include "host/Image.h"

namespace tvout {
namespace sim {
namespace test {
namespace {

namespace fs = std::filesystem;

// Feeds short scripts to the runner and compares what it prints, the error text and the status
// with the expected ones. Most tests pass a script, and sometimes a trace mask, to the fixture's
// run(), then match the output lines with inOrder() or count them by prefix. Effects on files are
// checked on the host: deviceFile() maps a device path into the sandbox, outFile() names a picture
// in the output folder, and mScratch holds both beside the test's own files. Runs within one test
// share that sandbox. The last test drives a Runner directly through start, runLine and finish.
bool startsWith(const std::string& s, const std::string& prefix) {
    // compare() cuts the range at the end of s, so a line shorter than the prefix compares unequal
    // instead of reading past its end. An empty prefix matches any line.
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Adds the bool of each match as 0 or 1. Callers use the count both to demand a kind of line and
// to prove that it is absent.
size_t countWithPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    size_t n = 0;
    for (const std::string& l : lines) n += startsWith(l, prefix);
    return n;
}

// The doubled backslash leaves \n for the runner's own string parser, so the script text holds two
// characters there and not a line break. The subtitle layer must be turned on before the text is
// posted and before the second snapshot, which names that layer.
const char kSubtitleScript[] =
    "TvoutSetResolution 1080\n"
    "TvoutSetSubtitleStatus true\n"
    "TvoutPostSubtitle \"Hello\\nWorld\" 20\n"
    "snapshot tv.png\n"
    "snapshot sub.png TvoutSubtitle\n";

// Pins the interleaving of call lines, log lines, platform calls and results over one whole run,
// from the constructor to the destructor, and then looks into the two pictures it wrote.
TEST_F(RunnerTest, SubtitleRunShowsCallsResultsLogAndPlatformCallsInOrder) {
    Run r = run(kSubtitleScript, traceBasic());
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    // Layer serials count on across the runs of one process; a fresh one starts at #1.
    std::string serial = "#1";
    // Everything up to the serial is fixed, so the rest of the matching line is the serial itself,
    // such as "#3". If no line matches, the value stays "#1" and the ordered check below fails on
    // the missing createSurface line.
    const std::string created = "sf: createSurface(\"TvoutSubtitle\", 0, 1920, 1080, 1, 0) = ";
    for (const std::string& l : r.lines())
        if (startsWith(l, created)) serial = l.substr(created.size());
    // inOrder() lets other lines stand between the listed ones, so this proves order and presence,
    // not that nothing else was printed. The layer's y of 702 is 65 percent of the height 1080;
    // the 720 run further down gives 468 by the same ratio.
    EXPECT_TRUE(inOrder(
        r.lines(), {
                       "> TvoutInterface()",
                       "> TvoutSetResolution(1080)",
                       "I/Tvout: TvoutSetResolution = 1080",
                       "hdmi: setHdmiResolution(1080, 0)",
                       "hdmi: getHdmiResolution() = 1080",
                       "I/Tvout: TvoutGetResolution = 1080, mRealWidth = 1920, mRealHeight = 1080",
                       "= 1",
                       "> TvoutSetSubtitleStatus(true)",
                       created + serial,
                       "sf: openGlobalTransaction()",
                       "sf: " + serial + " setLayer(8388608)",
                       "sf: " + serial + " setPosition(0, 702)",
                       "sf: " + serial + " lock = 0 (1920x1080 stride 1920)",
                       "sf: " + serial + " post",
                       "= 1",
                       "> TvoutPostSubtitle(\"Hello\\nWorld\", 20)",
                       "sf: " + serial + " lock = 0 (1920x1080 stride 1920)",
                       "sf: " + serial + " post",
                       "= 1",
                       "snapshot: " + outFile("tv.png") + " (1920x1080)",
                       "snapshot: " + outFile("sub.png") + " (1920x1080, layer TvoutSubtitle)",
                       "> ~TvoutInterface()",
                       "sf: " + serial + " removed",
                   }));

    // The layer's own buffer holds the text: white on transparent, clear at the top.
    host::Image layer;
    // The pixel checks need a decoded picture, so a failed read has to end the test here.
    ASSERT_TRUE(host::readPng(outFile("sub.png"), &layer));
    // Shifting the ARGB value right by 24 leaves the alpha byte; 0 means fully transparent at the
    // middle of a row near the top.
    EXPECT_EQ(0u, layer.argb(960, 20) >> 24);
    // Counts fully opaque white pixels only, so blended glyph edges do not add to it. The bound of
    // 100 shows that text was drawn without pinning the exact glyph shapes.
    int white = 0;
    for (int y = 0; y < layer.height; ++y)
        for (int x = 0; x < layer.width; ++x) white += layer.argb(x, y) == 0xFFFFFFFFu;
    EXPECT_GT(white, 100);
    host::Image tv;
    // The screen picture has the size of the set resolution, whatever layers lie on it.
    ASSERT_TRUE(host::readPng(outFile("tv.png"), &tv));
    EXPECT_EQ(1920, tv.width);
    EXPECT_EQ(1080, tv.height);
}

// One trace mask with the line prefixes that must and must not turn up under it. A prefix in
// neither list is left open: "sys: " is named in the plain row alone, so the other two rows pass
// with or without such lines.
struct TraceCase {
    const char* what;
    // Handed to run() unchanged; 0 switches off the platform channels, while the library's own log
    // lines still appear.
    TraceMask mask;
    // Each prefix here must start at least one line.
    std::vector<const char*> shown;
    // No line may start with one of these.
    std::vector<const char*> hidden;
};

// Runs the same script under three masks, so a difference in the output comes from the mask and
// not from the calls made.
TEST_F(RunnerTest, TraceLevelDecidesWhichPlatformChannelsArePrinted) {
    const TraceCase kCases[] = {
        {"plain", 0, {"I/Tvout: "}, {"hdmi: ", "sf: ", "sys: ", "ref: ", "obj: ", "gfx: "}},
        {"--trace", traceBasic(), {"I/Tvout: ", "hdmi: ", "sf: "}, {"ref: ", "obj: ", "gfx: "}},
        {"--trace=all", traceAll(), {"I/Tvout: ", "hdmi: ", "sf: ", "ref: ", "obj: ", "gfx: "}, {}},
    };
    for (const TraceCase& c : kCases) {
        // Adds the row's name to failures inside the loop, which otherwise would all point to the
        // same source line.
        SCOPED_TRACE(c.what);
        Run r = run(kSubtitleScript, c.mask);
        // A failed assertion leaves the whole test, so the rows after it are not run.
        ASSERT_EQ(0, r.status) << r.err;
        std::vector<std::string> lines = r.lines();
        for (const char* p : c.shown) EXPECT_GT(countWithPrefix(lines, p), 0u) << p;
        for (const char* p : c.hidden) EXPECT_EQ(0u, countWithPrefix(lines, p)) << p;
    }
}

// Makes the same call before, between and after the two trace statements, with a different
// resolution each time, so the value in a printed line tells which call it came from.
TEST_F(RunnerTest, TraceStatementSwitchesChannelsMidRun) {
    Run r =
        run("TvoutSetResolution 720\n"
            "trace hdmi\n"
            "TvoutSetResolution 1080\n"
            "trace off\n"
            "TvoutSetResolution 480\n");
    ASSERT_EQ(0, r.status) << r.err;
    // Other hdmi lines, such as the read-back of the resolution, may appear while the channel is
    // on; keeping just the setter lines leaves one candidate per call.
    std::vector<std::string> hdmi;
    for (const std::string& l : r.lines())
        if (startsWith(l, "hdmi: setHdmiResolution")) hdmi.push_back(l);
    // Comparing the whole vector checks number and content at once: 720 came before the channel
    // was on and 480 after it was off, so neither may be in it.
    EXPECT_EQ(std::vector<std::string>{"hdmi: setHdmiResolution(1080, 0)"}, hdmi);
}

// Arguments are parsed to values and printed back from them, so the echo shows what the call
// received and not how it was typed.
TEST_F(RunnerTest, CallsShowTheirArgumentsAsCLiterals) {
    // 0x2d0 is 2 * 256 + 13 * 16 = 720, and the call line shows it in decimal. The escaped text is
    // decoded to a tab, quotes, a backslash and byte 7F, and has to come out with the same escapes
    // again.
    Run r =
        run("TvoutPostSuspend null\n"
            "TvoutSetVideoRotation -90\n"
            "TvoutSetStatus true\n"
            "TvoutSetResolution 0x2d0\n"
            "TvoutSetDefaultString \"tab\\there \\\"q\\\" \\\\ \\x7f\"\n"
            "TvoutPostSubtitle \"\" 20\n"
            "TvoutGetStatus\n");
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(
        inOrder(r.lines(), {
                               "> TvoutPostSuspend(null)",
                               "= 0",
                               "> TvoutSetVideoRotation(-90)",
                               "E/Tvout: mHdmiClient->setVideoRotation(-90)",
                               "= 1",
                               "> TvoutSetStatus(true)",
                               "> TvoutSetResolution(720)",
                               "> TvoutSetDefaultString(\"tab\\there \\\"q\\\" \\\\ \\x7f\")",
                               "> TvoutPostSubtitle(\"\", 20)",
                               "> TvoutGetStatus()",
                               "= 1",
                           }));
}

// Text that ends in two newlines loses one and shows the other as a visible \n, so a log entry
// stays on one output line.
TEST_F(RunnerTest, LogLinesDropOneTrailingNewlineAndEscapeOtherControls) {
    Run r =
        run("TvoutGetAudioChannel\n"
            "TvoutSetDefaultString \"a\\tb\\x01\"\n"
            "TvoutSetDefaultString \"two\\n\\n\"\n");
    ASSERT_EQ(0, r.status) << r.err;
    // The default simulated platform has no hpd driver that can be opened: the audio channel is
    // logged as 2, yet the call returns -1.
    EXPECT_TRUE(inOrder(r.lines(), {
                                       "> TvoutGetAudioChannel()",
                                       "E/Tvout: mAudioChannel = 2",
                                       "E/Tvout: hpd drv open failed",
                                       "= -1",
                                       "I/Tvout: TvoutSetDefaultString = a\\tb\\x01",
                                       "I/Tvout: TvoutSetDefaultString = two\\n",
                                   }));
}

// Sets up the platform between calls, so each later result can be traced back to the host
// statement before it.
TEST_F(RunnerTest, HostStatementsSteerTheSimulatedPlatform) {
    // The two audio sources get different values to tell them apart. With a working hpd driver its
    // state 5 is returned; once its ioctl fails, the call falls back to the hdmi value 6. The
    // createSurface fault is armed for one use, so the second attempt to turn subtitles on
    // succeeds.
    Run r =
        run("hdmi audio 6\n"
            "hpd state 5\n"
            "TvoutGetAudioChannel\n"
            "hpd fail\n"
            "TvoutGetAudioChannel\n"
            "hdmi resolution 720\n"
            "TvoutGetResolution\n"
            "hdmi videomode 3\n"
            "TvoutGetVideoMode\n"
            "fault createSurface once\n"
            "TvoutSetSubtitleStatus true\n"
            "layers\n"
            "TvoutSetSubtitleStatus true\n"
            "layers\n",
            traceBasic());
    ASSERT_EQ(0, r.status) << r.err;
    // "layers: none" after the first attempt shows that the failed call left no layer behind, and
    // "layers: 1" shows that the fault was used up.
    EXPECT_TRUE(
        inOrder(r.lines(), {
                               "> TvoutGetAudioChannel()",
                               "E/Tvout: mAudioChannel = 6",
                               "sys: usleep(500000)",  // the virtual clock: shown, not slept
                               "= 5",
                               "> TvoutGetAudioChannel()",
                               "E/Tvout: hpd drv HPD_GET_STATE ioctl failed",
                               "= 6",
                               "> TvoutGetResolution()",
                               "= 720",
                               "> TvoutGetVideoMode()",
                               "= 3",
                               "> TvoutSetSubtitleStatus(true)",
                               "E/Tvout: GetSubtitleSurface object is null",
                               "layers: none",
                               "> TvoutSetSubtitleStatus(true)",
                               "layers: 1",
                           }));
    // Serials count on across runs of one process: the layer line is told by the rest.
    const std::string layer =
        "\"TvoutSubtitle\" layer 8388608, 1280x720 at (0, 468), shown, 1 post";
    size_t found = 0;
    // The line must be longer than the expected tail before the subtraction is made, since the
    // sizes are unsigned and a short line would wrap to a huge position. The && order keeps
    // compare() from being reached in that case.
    for (const std::string& l : r.lines())
        found += startsWith(l, "  #") && l.size() > layer.size() &&
                 l.compare(l.size() - layer.size(), layer.size(), layer) == 0;
    // The height here is 720, so the layer is 1280x720 at y 468, and the one post comes from
    // turning it on.
    EXPECT_EQ(1u, found) << r.out;
}

// Covers a file with trailing newlines, a missing file, a buffer smaller than the file and a null
// path.
TEST_F(RunnerTest, ReadFromFilePrintsTheBufferItGot) {
    Run r =
        run("file /data/a.txt \"abc\\n\\n\"\n"
            "ReadFromFile \"/data/a.txt\" 256\n"
            "ReadFromFile \"/data/none.txt\" 16\n"
            "file /data/b.txt \"abcdef\"\n"
            "ReadFromFile \"/data/b.txt\" 4\n"
            "ReadFromFile null 8\n");
    ASSERT_EQ(0, r.status) << r.err;
    // Both newlines at the end of a.txt are gone from the buffer. With a size of 4 the result is
    // "abc": three bytes of "abcdef" and one for the terminating zero. A missing file returns 0
    // and leaves an empty string.
    EXPECT_TRUE(inOrder(r.lines(), {
                                       "> ReadFromFile(\"/data/a.txt\", buffer, 256)",
                                       "= 1",
                                       "buffer: \"abc\"",
                                       "> ReadFromFile(\"/data/none.txt\", buffer, 16)",
                                       "E/Tvout: Can't open /data/none.txt file. fd : -1",
                                       "= 0",
                                       "buffer: \"\"",
                                       "> ReadFromFile(\"/data/b.txt\", buffer, 4)",
                                       "= 1",
                                       "buffer: \"abc\"",
                                       "> ReadFromFile(null, buffer, 8)",
                                       "= 0",
                                   }));
    // inOrder() passes over unlisted lines, so an overrun message would go unnoticed without this
    // separate count.
    EXPECT_EQ(0u, countWithPrefix(r.lines(), "buffer: the library wrote past"));
}

// Covers the host-side file statements and two library calls that write files, all on the same
// device paths, so cat can show what the library wrote.
TEST_F(RunnerTest, FileStatementsWorkOnDevicePathsInTheSandbox) {
    Run r =
        run("file /data/x.txt \"a\\\"b\\n\\x01\"\n"
            "cat /data/x.txt\n"
            "rm /data/x.txt\n"
            "cat /data/x.txt\n"
            "cat /data/log\n"
            "file /data/deep/er/y.txt \"made with its folders\"\n"
            "TvoutSetGpuLock \"/data/gpu\" 1\n"
            "cat /data/gpu\n"
            "TvoutSetDefaultString \"Bye\"\n"
            "cat \"/data/log/TvoutString.txt\"\n");
    ASSERT_EQ(0, r.status) << r.err;
    // cat tells four cases apart: a text file is quoted and escaped, a removed one is missing, and
    // a folder is named as such. /data/log is there although no statement in the script made it.
    EXPECT_TRUE(inOrder(r.lines(), {
                                       "/data/x.txt: \"a\\\"b\\n\\x01\"",
                                       "/data/x.txt: missing",
                                       "/data/log: a folder",
                                       "/data/gpu: \"1\"",
                                       "/data/log/TvoutString.txt: \"Bye\"",
                                   }));
    // Read directly from the host, so this does not depend on cat. The folders deep and er did not
    // exist before the file statement.
    EXPECT_EQ("made with its folders", readFile(deviceFile("/data/deep/er/y.txt")));
}

// A script that must fail, with the place and the beginning of its message. The message is
// compared as a prefix, so a row may stop before details it does not care about.
struct ErrorCase {
    const char* script;
    // Counted from 1, with blank lines and comment lines included.
    int line;
    const char* message;  // the start of what follows "test.tvout:LINE: "
};

const ErrorCase kErrors[] = {
    {"TvoutGetStatus\nBogus 1", 2, "unknown statement Bogus (help lists the statements)"},
    {"tvoutgetstatus", 1, "unknown statement tvoutgetstatus (did you mean TvoutGetStatus?)"},
    {"\n# c\nTvoutPostSubtitle \"x\"", 3,
     "TvoutPostSubtitle takes 2 arguments (TvoutPostSubtitle TEXT INT), not 1"},
    {"TvoutGetStatus 1", 1, "TvoutGetStatus takes 0 arguments"},
    {"TvoutSetStatus 1", 1, "TvoutSetStatus: argument 1 must be true or false, not 1"},
    {"TvoutSetResolution \"1080\"", 1,
     "TvoutSetResolution: argument 1 must be an integer, not \"1080\""},
    {"TvoutPostSuspend hello", 1,
     "TvoutPostSuspend: argument 1 must be a string in double quotes or null, not hello (in "
     "quotes: \"hello\")"},
    {"ReadFromFile /data/log/TvoutString.txt 1024", 1,
     "ReadFromFile: argument 1 must be a string in double quotes or null, not "
     "/data/log/TvoutString.txt (in quotes: \"/data/log/TvoutString.txt\")"},
    {"TvoutPostSubtitle \"abc 20", 1, "unterminated string"},
    {"TvoutPostSubtitle \"\\x4g\" 20", 1, "bad escape \\x"},
    {"TvoutSetResolution 4294967296", 1, "integer out of range: 4294967296"},
    {"delete\nTvoutGetStatus", 2, "TvoutGetStatus: there is no interface object (new makes one)"},
    {"new", 1, "new: an interface object exists already"},
    {"delete\ndelete", 2, "delete: there is no interface object"},
    {"decodeImageFiletoSurface null \"/x\"", 1,
     "decodeImageFiletoSurface takes a lock record of a locked buffer and is not scriptable"},
    {"ReadFromFile \"/data/a\" -1", 1,
     "ReadFromFile: the simulator hands out a buffer of 0 to 1048576 bytes, not -1"},
    {"TvoutSetGpuLock \"gpu\" 1", 1, "TvoutSetGpuLock: device path \"gpu\" does not start with /"},
    {"ReadFromFile \"/data/../../etc/passwd\" 16", 1,
     "ReadFromFile: device path \"/data/../../etc/passwd\" has a .. part"},
    {"image /data/a.png 0 10", 1, "image: 0 by 10 is not a size it makes (1 to 4096 a side)"},
    {"image /data/a.png 10 5000", 1, "image: 10 by 5000 is not a size it makes"},
    {"image /data/a.png 10", 1, "usage: image PATH W H"},
    {"cat data/x", 1, "cat: device path \"data/x\" does not start with /"},
    {"rm /data/../..", 1, "rm: device path \"/data/../..\" has a .. part"},
    {"rm /", 1, "rm: device path \"/\" is the whole sandbox"},
    // A path ending in / names a folder, and the kernel finds a file there.
    {"file /data/x \"kept\"\nrm \"/data/x/\"", 2,
     "rm: cannot remove \"/data/x/\": Not a directory"},
    {"file /data/x 12", 1, "file: the content must be a string in double quotes, not 12"},
    {"snapshot a.png TvoutSubtitle", 1,
     "snapshot: there is no layer named \"TvoutSubtitle\" (layers lists them)"},
    {"hdmi colour 3", 1, "usage: hdmi resolution|audio|videomode INT"},
    {"hpd state", 1, "usage: hpd state INT | hpd fail | hpd absent"},
    {"fault disk once", 1, "fault: unknown fault point disk (client, createSurface, "},
    {"fault lock sometimes", 1, "fault: the mode is once, always or off, not sometimes"},
    {"fault client once /data", 1,
     "fault: client sees no path, so a prefix would never match (fileOpen, fileRead, fileWrite, "
     "fileClose, fileSync, fileRename take one)"},
    {"video missing.png", 1, "video: cannot read \"missing.png\": No such file or directory"},
    {"video frame.jpg", 1, "video: \"frame.jpg\" is not a .png file"},
    {"snapshot tv.jpg", 1, "snapshot: \"tv.jpg\" does not end in .png"},
    {"copy missing.bin /data/x", 1, "copy: cannot read \"missing.bin\": No such file or directory"},
    {"copy . /data/x", 1, "copy: cannot read \".\": it is a folder"},
    {"copy /dev/zero /data/x", 1, "copy: cannot read \"/dev/zero\": it is not a regular file"},
    {"trace loud", 1, "unknown trace channel \"loud\""},
};

TEST_F(RunnerTest, AnErrorStopsTheRunWithItsLineAndStatus2) {
    for (const ErrorCase& c : kErrors) {
        SCOPED_TRACE(c.script);
        // The added echo is a marker for execution going on past the error. It sits on its own
        // line, so its quotes cannot close the unterminated string in one of the rows.
        Run r = run(std::string(c.script) + "\necho \"after the error\"\n");
        EXPECT_EQ(2, r.status);
        std::string prefix = "test.tvout:" + std::to_string(c.line) + ": " + c.message;
        // The script is known as test.tvout in messages, followed by the line number and the text.
        EXPECT_TRUE(startsWith(r.err, prefix)) << r.err;
        // A prefix match alone would accept further messages after the first, so the error output
        // must be a single line.
        EXPECT_EQ(1u, splitLines(r.err).size()) << r.err;
        // The marker must be missing from the output: statements after the failing one are not
        // run.
        EXPECT_EQ(std::string::npos, r.out.find("after the error"));
    }
}

// A character the writer cannot see is named with its column in characters;
// one inside a string is text and not named, and a tab is a blank.
TEST_F(RunnerTest, AnErrorNamesAnInvisibleLookAlikeOrControlCharacterOutsideAString) {
    struct Case {
        // A std::string and not a char pointer, since some scripts contain zero bytes and need an
        // explicit length.
        std::string script;
        std::string error;  // what follows "test.tvout:"; "" for none
    };
    // A hex escape in C++ takes in all hex digits that follow, so literals such as "\xc2\xa0"
    // "1080" are split to keep the digits out of the byte. Scripts with a zero byte give their
    // length: "TvoutSetResolution 1080" is 23 bytes, the zero byte is the 24th and " junk" makes
    // 29. For columns, the name TvoutSetResolution takes 18 characters, so the no-break space
    // right after it is at column 19.
    const Case kCases[] = {
        {"TvoutSetResolution\xc2\xa0"
         "1080",
         "1: unknown statement TvoutSetResolution\xc2\xa0"
         "1080 (help lists the statements): "
         "it holds a no-break space (U+00A0) at column 19\n"},
        // Only the first line's mark is an editor's and taken away.
        {"TvoutGetStatus\n\xef\xbb\xbfTvoutGetStatus",
         "2: unknown statement \xef\xbb\xbfTvoutGetStatus (did you mean TvoutGetStatus?): "
         "it holds a byte-order mark (U+FEFF) at column 1\n"},
        {"TvoutSetResolution 10\xe2\x80\x8b"
         "80",
         "1: TvoutSetResolution: argument 1 must be an integer, not 10\xe2\x80\x8b"
         "80: "
         "it holds a zero-width space (U+200B) at column 22\n"},
        // Columns count characters, not bytes: é and 世 are one each.
        {"echo \"é世\" \xe2\x80\x83x",
         "1: usage: echo \"TEXT\": it holds an em space (U+2003) at column 11\n"},
        {"TvoutSetDefaultString \xe2\x80\x9chi\xe2\x80\x9d",
         "1: TvoutSetDefaultString: argument 1 must be a string in double quotes or null, not "
         "\xe2\x80\x9chi\xe2\x80\x9d: it holds a left double quotation mark (U+201C) at column "
         "23\n"},
        {"TvoutSetResolution \xe2\x88\x92"
         "720",
         "1: TvoutSetResolution: argument 1 must be an integer, not \xe2\x88\x92"
         "720: "
         "it holds a minus sign (U+2212) at column 20\n"},
        // In a string, and in a comment, it is not what went wrong.
        {"TvoutPostSubtitle \"a\xc2\xa0\\\"b\"",
         "1: TvoutPostSubtitle takes 2 arguments (TvoutPostSubtitle TEXT INT), not 1\n"},
        {"TvoutGetStatus 1 # a\xc2\xa0"
         "b",
         "1: TvoutGetStatus takes 0 arguments (TvoutGetStatus), not 1\n"},
        {"TvoutSetResolution\t1080\nTvoutPostSubtitle \"a\xc2\xa0"
         "b\" 20",
         ""},
        // Lines ended by a lone CR are one line; a NUL ends no word. One CR at
        // a line's end (CRLF) is dropped, and a string may hold either.
        {"TvoutSetResolution 1080\rexpect = 0",
         "1: TvoutSetResolution takes 1 argument (TvoutSetResolution INT), not 3: it holds a "
         "control character at column 24: a carriage return (\\r)\n"},
        {std::string("TvoutSetResolution 1080\0 junk", 29),
         "1: TvoutSetResolution takes 1 argument (TvoutSetResolution INT), not 2: it holds a "
         "control character at column 24: a zero byte (\\x00)\n"},
        {"TvoutGetStatus\x01",
         "1: unknown statement TvoutGetStatus\\x01 (did you mean "
         "TvoutGetStatus?): it holds a control character at column 15: \\x01\n"},
        {"TvoutSetResolution 1080\r\nexpect = 1\r\necho \"a\rb\"\r\n" +
             std::string("echo \"a\0b\"", 10),
         ""},
        // A file saved as UTF-16 is told once, whichever byte order.
        {std::string("\xff\xfeT\0v\0", 6),
         "1: the script starts with a UTF-16 byte-order mark (FF FE): scripts are UTF-8; save it "
         "as UTF-8 (iconv -f UTF-16 -t UTF-8)\n"},
        {std::string("\xfe\xff\0T\0v", 6),
         "1: the script starts with a UTF-16 byte-order mark (FE FF): scripts are UTF-8; save it "
         "as UTF-8 (iconv -f UTF-16 -t UTF-8)\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.script);
        Run r = run(c.script + "\n");
        // An empty error marks a script that has to succeed, where the odd character stands inside
        // a string or is treated as a blank or line end.
        if (!c.error.empty()) {
            EXPECT_EQ(2, r.status);
            // Compared whole, with the final newline, so a hint that is missing, doubled or added
            // where none belongs fails the case.
            EXPECT_EQ("test.tvout:" + c.error, r.err);
        } else {
            EXPECT_EQ(0, r.status) << r.err;
        }
    }
}

// What lies beside the sandbox and the output folder, with its bytes.
std::vector<std::string> besideTheRun(const std::string& scratch) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(scratch)) {
        const std::string name = entry.path().filename().string();
        // These two are the run's own folders and may change; anything else in the scratch folder
        // must not.
        if (name == "root" || name == "out") continue;
        // Joining name and bytes lets one comparison notice a new, removed or altered file.
        // Entries that are not regular files are recorded by name with nothing after the equals
        // sign.
        found.push_back(name + "=" + (entry.is_regular_file() ? readFile(entry.path()) : ""));
    }
    // Directory iteration has no fixed order, so two listings are comparable only after sorting.
    std::sort(found.begin(), found.end());
    return found;
}

// Device paths whose zero byte or ".." would reach the folder holding the sandbox:
// every statement that takes one refuses them before anything is touched.
TEST_F(RunnerTest, DevicePathsOutOfTheSandboxAreRefusedByEveryStatement) {
    // The victim is what the climbing paths aim at. source.bin has to be readable, so that copy
    // can fail on its device path and not on its source.
    writeFile(mScratch.file("victim"), "victim");
    writeFile(mScratch.file("source.bin"), "source");
    // The paths carry their own quotes because \x00 is an escape of script strings; the doubled
    // backslash leaves it to the runner to decode. "/../root" would leave the sandbox and come
    // straight back into it, and is refused all the same.
    const char* const kPaths[] = {"\"/..\\x00\"",           "\"/\\x00\"",
                                  "\"/..\\x00/victim\"",    "\"/data/\\x00/../../victim\"",
                                  "\"/data/../../victim\"", "\"/../root\""};
    // The @ marks where the device path goes. Other arguments are valid, which leaves the path as
    // the reason for the refusal.
    const std::string kStatements[] = {"rm @",
                                       "file @ \"x\"",
                                       "cat @",
                                       "copy " + mScratch.file("source.bin") + " @",
                                       "image @ 2 2",
                                       "ReadFromFile @ 16",
                                       "TvoutSetGpuLock @ 1"};
    // Puts a file into the sandbox that must survive all the refused statements, among them the rm
    // ones.
    run("file /data/keep \"keep\"\n");
    const std::vector<std::string> before = besideTheRun(mScratch.path());
    // victim and source.bin. Checking the number first keeps the later comparisons from passing on
    // an empty listing.
    ASSERT_EQ(2u, before.size());
    for (const std::string& statement : kStatements) {
        for (const char* path : kPaths) {
            std::string line = statement;
            line.replace(line.find('@'), 1, path);
            SCOPED_TRACE(line);
            Run r = run(line + "\n");
            EXPECT_EQ(2, r.status);
            // The status alone could come from some other mistake in the line, so the message must
            // name the device path as the cause.
            EXPECT_NE(std::string::npos, r.err.find(": device path \"/")) << r.err;
            // Taken again after each refused statement, so a change is reported under the very
            // line that made it.
            EXPECT_EQ(before, besideTheRun(mScratch.path()));
            EXPECT_EQ("keep", readFile(deviceFile("/data/keep")));
        }
    }
}

// A link in the sandbox whose text is a desktop path names that path on the
// device: cat and file reach the sandbox's own, never the desktop's, and rm takes
// the link itself.
TEST_F(RunnerTest, ALinkToADesktopPathLeadsToThatPathInTheSandbox) {
    // Sets up two folders with the same path text: one on the host holding "secret", and below it
    // one inside the sandbox, which is empty. The answer of cat then tells which one the link led
    // to.
    fs::create_directories(mScratch.file("outside"));
    writeFile(mScratch.file("outside/secret"), "secret");
    fs::create_directories(deviceFile("/data"));
    // The link's text is an absolute host path, which the host itself would follow out of the
    // sandbox.
    fs::create_directory_symlink(mScratch.file("outside"), deviceFile("/data/linked"));
    fs::create_directories(deviceFile(mScratch.file("outside")));

    Run r =
        run("cat /data/linked/secret\nfile /data/linked/secret \"changed\"\n"
            "cat /data/linked/secret\n");
    EXPECT_EQ(0, r.status) << r.err;
    // "missing" comes first because the sandbox's folder has no such file yet; showing the secret
    // here would mean the host's file was read. After the write, the same path reads back the new
    // text.
    EXPECT_TRUE(
        inOrder(r.lines(), {"/data/linked/secret: missing", "/data/linked/secret: \"changed\""}))
        << r.out;
    // Locates the written file by its resolved path, without going through the link.
    EXPECT_EQ("changed", readFile(deviceFile(mScratch.file("outside/secret"))));

    // A link in the middle of the path is followed, so this removes the file in the folder it
    // leads to. The next rm has the link as its last part and takes the link itself.
    r = run("rm /data/linked/secret\n");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_FALSE(fs::exists(deviceFile(mScratch.file("outside/secret"))));
    r = run("rm /data/linked\n");
    EXPECT_EQ(0, r.status) << r.err;
    // symlink_status() looks at the link and not at its target, so a link left behind would be
    // noticed even if it led nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(deviceFile("/data/linked"))));
    // Checked last, after the write and both removals, to cover all of them.
    EXPECT_EQ("secret", readFile(mScratch.file("outside/secret")));
}

// Tries an absolute path, two climbing ones and a name with a zero byte, then shows that an
// ordinary subfolder is allowed.
TEST_F(RunnerTest, SnapshotNamesOutsideTheOutputFolderAreRefused) {
    // "deeper/../../victim.png" goes down one folder and up two, ending beside the output folder.
    // The last name does end in .png as a script string, but a C string would stop after the v.
    const std::string kNames[] = {mScratch.file("victim.png"), "../victim.png",
                                  "deeper/../../victim.png", "\"v\\x00.png\""};
    for (const std::string& name : kNames) {
        SCOPED_TRACE(name);
        Run r = run("snapshot " + name + "\n");
        EXPECT_EQ(2, r.status);
        EXPECT_TRUE(startsWith(r.err, "test.tvout:1: snapshot: ")) << r.err;
        EXPECT_FALSE(fs::exists(mScratch.file("victim.png")));
        EXPECT_FALSE(fs::exists(mScratch.file("v")));
    }
    // The folder does not exist yet, so a snapshot makes the folders its name asks for.
    Run r = run("snapshot deeper/tv.png\n");
    ASSERT_EQ(0, r.status) << r.err;
    host::Image image;
    EXPECT_TRUE(host::readPng(outFile("deeper/tv.png"), &image));
    // The empty braces stand for a default-built iterator, which is the end of the listing, so
    // distance() counts the folder's entries.
    EXPECT_EQ(1u, std::distance(fs::directory_iterator(outFile("deeper")), {}))
        << "no partial file is left beside the picture";

    // A name near the longest a folder takes is written; one past it is refused
    // with the reason, which a long message keeps at its end.
    const std::string longest(251, 'n');
    // 251 letters and ".png" make 255 bytes, the longest file name common file systems accept.
    r = run("snapshot long/" + longest + ".png\n");
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(fs::exists(outFile("long/" + longest + ".png")));
    // Two more letters make 257 bytes, beyond that limit.
    r = run("snapshot long/" + longest + "nn.png\n");
    EXPECT_EQ(2, r.status);
    // Looks for the system's own wording of the error, so the test does not depend on how a
    // platform phrases it.
    EXPECT_NE(std::string::npos, r.err.find(std::strerror(ENAMETOOLONG))) << r.err;
}

// Names and texts with line breaks and control bytes cannot forge a log line or a
// result line, and no raw control byte reaches the output.
TEST_F(RunnerTest, PrintedNamesAndTextsCannotForgeALine) {
    // Each statement tries to print a line break or a carriage return followed by text that looks
    // like a log line or a result. The escapes are decoded by the runner, so real control bytes
    // reach the printing code.
    Run r =
        run("file \"/data/a\\nI/Tvout: forged\" \"x\\n= 1\"\n"
            "cat \"/data/a\\nI/Tvout: forged\"\n"
            "cat \"/data/b\\n= 1\"\n"
            "snapshot \"x\\n= 1\\n.png\"\n"
            "echo \"\\x1b[2J\\r= 1\"\n");
    ASSERT_EQ(0, r.status) << r.err;
    // The script calls no interface function that returns a value, so a line that is exactly "= 1"
    // could only come from a name or text that broke the line. The third check covers the tail of
    // the snapshot name after its last break.
    for (const std::string& line : r.lines()) {
        EXPECT_FALSE(startsWith(line, "I/Tvout: forged")) << line;
        EXPECT_NE("= 1", line);
        EXPECT_NE(".png (1920x1080)", line);
    }
    // Read as unsigned char, since with a signed char the bytes of UTF-8 text from 80 up would be
    // negative and count as control bytes. The newline is the one control byte allowed.
    for (unsigned char c : r.out) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7F)) << int(c);
    // Shows the texts in their escaped form, so they are made harmless to the line structure and
    // not dropped.
    EXPECT_TRUE(
        inOrder(r.lines(), {"/data/a\\nI/Tvout: forged: \"x\\n= 1\"", "/data/b\\n= 1: missing",
                            "snapshot: " + outFile("x\\n= 1\\n.png") + " (1920x1080)"}));
}

TEST_F(RunnerTest, CatShowsABinaryFileByItsSizeAndFirstBytes) {
    Run r = run("image /data/i.png 2 2\ncat /data/i.png\n");
    ASSERT_EQ(0, r.status) << r.err;
    // Asked from the file system, because the compressed size depends on the encoder.
    const std::string size = std::to_string(fs::file_size(deviceFile("/data/i.png")));
    // The listing stops after 16 bytes: the 8-byte PNG signature, the header chunk's length 13
    // (0d) and its type IHDR (49 48 44 52).
    EXPECT_TRUE(inOrder(r.lines(), {"/data/i.png: " + size +
                                    " bytes, binary: 89 50 4e 47 0d 0a 1a 0a 00 00 00 0d 49 48 "
                                    "44 52 ..."}));
}

// Lines a person types without the prompt (its output goes to a file): the
// file gets what a script's run puts there, no prompt.
TEST_F(RunnerTest, TypedInputReportsAnErrorAndReadsOn) {
    // The last argument selects typed input. The same first line ends a script with status 2; here
    // it is reported, the next line still runs and the status is 0.
    Run r = run("Bogus\nTvoutGetStatus\n", 0, true);
    EXPECT_EQ(0, r.status);
    EXPECT_TRUE(startsWith(r.err, "test.tvout:1: unknown statement Bogus")) << r.err;
    EXPECT_EQ(std::string::npos, r.out.find("tvout> ")) << r.out;
    // Searching for both lines as one text proves that the result follows its call directly.
    EXPECT_NE(std::string::npos, r.out.find("> TvoutGetStatus()\n= 0\n"));
    // The end of typed input still destroys the interface object, as it does for a script.
    EXPECT_NE(std::string::npos, r.out.find("> ~TvoutInterface()"));
}

TEST_F(RunnerTest, QuitEndsTheRunLikeTheEndOfInput) {
    // Were the line after quit read, it would be an unknown statement and give status 2, so status
    // 0 shows that reading stopped.
    Run r = run("quit\nBogus\n");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("> ~TvoutInterface()"));
}

TEST_F(RunnerTest, SnapshotComposesLayersOverTheVideoFrame) {
    // Takes the screen with the layer over the video, the layer by itself, and the screen again
    // once the video is gone; the layer stays the same throughout.
    Run r =
        run("TvoutSetResolution 1080\n"
            "TvoutCreateMoorvaneSurface\n"
            "snapshot tv.png\n"
            "snapshot layer.png TvoutCreateMoorvane\n"
            "video none\n"
            "snapshot black.png\n");
    ASSERT_EQ(0, r.status) << r.err;

    // Built here separately from the run, as the reference for pixels the layer does not cover.
    host::Image pattern = videoPattern(1920, 1080);
    host::Image tv, layer, black;
    ASSERT_TRUE(host::readPng(outFile("tv.png"), &tv));
    ASSERT_TRUE(host::readPng(outFile("layer.png"), &layer));
    ASSERT_TRUE(host::readPng(outFile("black.png"), &black));
    // The 1280 by 1280 black layer at (0, 0): black left of x = 1280, video right of it.
    EXPECT_EQ(0xFF000000u, tv.argb(100, 100));
    // The layer's last column on the screen's last row. The layer is 1280 high and the screen
    // 1080, so its lower 200 rows fall outside the picture.
    EXPECT_EQ(0xFF000000u, tv.argb(1279, 1079));
    EXPECT_EQ(pattern.argb(1600, 100), tv.argb(1600, 100));
    // The first column the layer leaves free, so an edge off by one pixel fails here or at x =
    // 1279.
    EXPECT_EQ(pattern.argb(1280, 1000), tv.argb(1280, 1000));
    // Without this the comparison with the pattern could be met by a pattern that is black at that
    // point.
    EXPECT_NE(0xFF000000u, tv.argb(1600, 100));
    // A snapshot of a named layer has the size of its buffer, so it is not cut to the screen's
    // 1080 rows.
    EXPECT_EQ(1280, layer.width);
    EXPECT_EQ(1280, layer.height);
    EXPECT_EQ(0xFF000000u, layer.argb(1279, 1279));
    // Right of the layer there is now no video, and the empty screen counts as opaque black.
    EXPECT_EQ(0xFF000000u, black.argb(1600, 100));
}

TEST_F(RunnerTest, VideoStatementTakesAHostPng) {
    const std::string frameFile = mScratch.file("frame.png");
    // A frame of the screen's size in one flat colour, different from the built-in pattern, so a
    // single pixel is enough to show which video was used.
    ASSERT_TRUE(host::writePng(frameFile, host::Image(1920, 1080, 0xFF2040C0u)));
    Run r = run("TvoutSetResolution 1080\nvideo " + frameFile + "\nsnapshot tv.png\n");
    ASSERT_EQ(0, r.status) << r.err;
    host::Image tv;
    ASSERT_TRUE(host::readPng(outFile("tv.png"), &tv));
    EXPECT_EQ(0xFF2040C0u, tv.argb(500, 500));
}

// A PNG whose header claims `width` by `height` over the pixels of a 1 by 1
// picture: its size is read, and its bytes are then too few for it.
std::string claimingSize(uint32_t width, uint32_t height) {
    // Starts from a valid file, so the signature, chunk order and pixel data are sound before the
    // size is altered.
    std::vector<uint8_t> png = host::encodePng(host::Image(1, 1, 0xFF000000));
    // After the 8-byte signature, the 4-byte length and the 4-byte type, the width is at bytes 16
    // to 19 and the height at 20 to 23, highest byte first. 4097 is stored as 00 00 10 01.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = uint8_t(width >> (24 - 8 * i));
        png[20 + i] = uint8_t(height >> (24 - 8 * i));
    }
    // IHDR's CRC, over its type and data (bytes 12 to 28), so that only the size
    // is wrong.
    uint32_t crc = 0xFFFFFFFFu;
    // Covers 17 bytes: 4 of the chunk type and 13 of data. The length field before them is not
    // part of the checksum.
    for (int i = 12; i < 29; ++i) {
        crc ^= png[i];
        // Standard CRC-32 one bit at a time, lowest bit first. 0u - (crc & 1) is all ones when the
        // low bit is set and zero otherwise, so the polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFFu;
    // The checksum follows the data at byte 8 + 4 + 4 + 13 = 29 and is stored highest byte first
    // like the sizes.
    for (int i = 0; i < 4; ++i) png[29 + i] = uint8_t(crc >> (24 - 8 * i));
    return std::string(png.begin(), png.end());
}

// Three outcomes must stay distinct: a side that is too long, too many pixels in all, and a file
// that cannot be decoded.
TEST_F(RunnerTest, VideoSaysWhichBoundAPngPassesApartFromABrokenOne) {
    std::vector<uint8_t> good = host::encodePng(host::Image(8, 8, 0xFF000000));
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // At 4 bytes a pixel, 64 MiB is 16777216 pixels, which is exactly 4096 x 4096 or 16384 x 1024.
    // 4097 x 4097 and 16384 x 1025 are just above it, with no side over 16384. Empty bytes mean
    // that the file is written whole before the loop.
    const Case kCases[] = {
        {"tall", "", "is 1 x 20000: wider or taller than 16384 pixels"},
        {"wide", "", "is 16385 x 1: wider or taller than 16384 pixels"},
        {"large", claimingSize(4097, 4097), "is 4097 x 4097: more than 64 MiB of RGBA pixels"},
        {"long", claimingSize(16384, 1025), "is 16384 x 1025: more than 64 MiB of RGBA pixels"},
        // Within both bounds, a size the pixels do not fill is a broken file.
        {"side", claimingSize(16384, 1), "as a PNG: the file is broken"},
        {"square", claimingSize(4096, 4096), "as a PNG: the file is broken"},
        {"cut", std::string(good.begin(), good.begin() + long(good.size() / 2)),
         "as a PNG: the file is broken"},
    };
    // Whole PNGs, to show that a valid file beyond a bound is told as one.
    ASSERT_TRUE(host::writePng(mScratch.file("tall.png"), host::Image(1, 20000, 0xFF000000)));
    // One pixel over the side limit, and a single row, so the total size cannot be the reason for
    // the refusal.
    ASSERT_TRUE(host::writePng(mScratch.file("wide.png"), host::Image(16385, 1, 0xFF000000)));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string file = mScratch.file(std::string(c.name) + ".png");
        // tall.png and wide.png exist already and must not be overwritten with an empty file.
        if (!c.bytes.empty()) writeFile(file, c.bytes);
        Run r = run("video " + file + "\n");
        EXPECT_EQ(2, r.status);
        // The message also holds other text such as the file's name, so the reason is searched for
        // and not compared from the start.
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
    }
}

TEST_F(RunnerTest, ImageStatementWritesAPatternThatShowsPlacement) {
    Run r = run("image /data/cast.png 300 200\n");
    ASSERT_EQ(0, r.status) << r.err;
    host::Image image;
    ASSERT_TRUE(host::readPng(deviceFile("/data/cast.png"), &image));
    ASSERT_EQ(300, image.width);
    ASSERT_EQ(200, image.height);
    // Opposite corners, so the border is shown to reach the outermost pixel on all four sides.
    EXPECT_EQ(0xFFFFFFFFu, image.argb(0, 0));  // border
    EXPECT_EQ(0xFFFFFFFFu, image.argb(299, 199));
    EXPECT_EQ(0xFFFF0000u, image.argb(15, 15));  // corners: red, green, blue, yellow
    // The samples lie 15 pixels in from the edges: 299 - 15 = 284 across and 199 - 15 = 184 down.
    // A different colour in each corner makes a flipped or turned picture visible.
    EXPECT_EQ(0xFF00FF00u, image.argb(284, 15));
    EXPECT_EQ(0xFF0000FFu, image.argb(15, 184));
    EXPECT_EQ(0xFFFFFF00u, image.argb(284, 184));
    EXPECT_EQ(0xFF000000u, image.argb(150, 100));  // where the diagonals cross
}

// Works without the fixture because it needs a configuration that names no sandbox, and because it
// has to look at the disk after the runner is gone.
TEST(RunnerSandbox, ADefaultSandboxHasDataLogAndIsRemovedAtTheEnd) {
    std::ostringstream out;
    // Declared outside the block so that the path outlives the runner.
    std::string sandbox;
    {
        RunnerConfig config;
        // Declared before the runner and so destroyed after it; the output folder is there for as
        // long as the runner is.
        ScratchFolder outFolder;
        config.out = outFolder.path();
        Runner runner(config, out);
        std::string error;
        ASSERT_TRUE(runner.start(&error)) << error;
        // The path is known only after start(), since the runner chooses the folder itself.
        sandbox = runner.sandbox();
        EXPECT_TRUE(fs::is_directory(sandbox + "/data/log"));
        // The library writes its file below /data/log, so this fails unless that folder exists in
        // the sandbox. It also leaves a file there, so the removal has to deal with a folder that
        // is not empty.
        ASSERT_TRUE(runner.runLine("TvoutSetDefaultString \"x\"", &error)) << error;
        EXPECT_TRUE(fs::exists(sandbox + "/data/log/TvoutString.txt"));
        runner.finish();
    }
    // An empty path does not exist either, so without this check the next one could pass although
    // no sandbox was ever made.
    EXPECT_FALSE(sandbox.empty());
    EXPECT_FALSE(fs::exists(sandbox));
}

}  // namespace
}  // namespace test
}  // namespace sim
}  // namespace tvout
