// The tvout-sim program itself: its command line, its exit status, and every
// example script run as a user runs it, with its output compared to the
// expected file beside it. TVOUT_UPDATE_EXPECTED=1 rewrites an expected file
// whose output changed, and fails that example (then read the change before
// keeping it).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "Operations.h"
#include "SimTest.h"
#include "Statements.h"
#include "host/Image.h"

namespace tvout {
namespace sim {
namespace test {
namespace {

namespace fs = std::filesystem;

const std::string kExamples = TVOUT_SOURCE_DIR "/examples";

TEST(Program, HelpListsEveryOperationAndStatement) {
    ScratchFolder cwd;
    ProgramResult r = runProgram({"--help"}, cwd.path());
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(0u, r.out.find("usage: tvout-sim "));
    for (const Operation& op : operations())
        EXPECT_NE(std::string::npos, r.out.find(op.name)) << op.name;
    for (const StatementInfo& s : statements())
        EXPECT_NE(std::string::npos,
                  r.out.find("  " + s.name + (s.args.empty() ? "" : " " + s.args)))
            << s.name;
    for (const char* s : {"--root", "--out", "--realtime"})
        EXPECT_NE(std::string::npos, r.out.find(s)) << s;
}

// A user reads the README first: its usage line and its table of statements
// are the program's.
TEST(Program, TheReadmeShowsTheUsageAndEveryStatementOfHelp) {
    ScratchFolder cwd;
    ProgramResult r = runProgram({"--help"}, cwd.path());
    const std::string usage = r.out.substr(0, r.out.find('\n') + 1);
    const std::string readme = readFile(TVOUT_SOURCE_DIR "/README.md");
    EXPECT_NE(std::string::npos, readme.find("```\n" + usage + "```\n")) << usage;
    for (const StatementInfo& s : statements())
        EXPECT_TRUE(readme.find("`" + s.name + " ") != std::string::npos ||
                    readme.find("`" + s.name + "`") != std::string::npos)
            << s.name;
}

TEST(Program, VersionIsTheProjectsVersion) {
    std::string cmake = readFile(TVOUT_SOURCE_DIR "/CMakeLists.txt");
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(cmake, m, std::regex("project\\(tvoutinterface VERSION ([0-9.]+)")));
    ScratchFolder cwd;
    ProgramResult r = runProgram({"--version"}, cwd.path());
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("tvout-sim " + m[1].str() + "\n", r.out);
}

TEST(Program, CommandLineMistakesExitWithStatus2) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string kRootRefused =
        " is the machine's root: device paths would be its own files; name a folder for the "
        "sandbox, or leave --root out for a temporary one\n";
    const Case kCases[] = {
        {{"--bogus"},
         "tvout-sim: unknown option --bogus (--help lists them; -- ends the options)\n"},
        {{"--out"}, "tvout-sim: --out needs a folder\n"},
        {{"--trace=loud"}, "tvout-sim: --trace=loud: unknown trace channel \"loud\""},
        {{"--trace="}, "tvout-sim: --trace=: no trace channels named (on, all, off, or a list"},
        {{"a.tvout", "b.tvout"}, "tvout-sim: one script at a time: a.tvout and b.tvout\n"},
        {{"--trace", "all", "a.tvout"},
         "tvout-sim: one script at a time: all and a.tvout (to choose trace channels, write "
         "--trace=all)\n"},
        {{"--trace", "hdmi,gfx"},
         "tvout-sim: cannot read hdmi,gfx: No such file or directory (to choose trace "
         "channels, write --trace=hdmi,gfx)\n"},
        {{"missing.tvout"}, "tvout-sim: cannot read missing.tvout: No such file or directory\n"},
        {{"--report", "../up", "-"}, "tvout-sim: --report: \"../up\" has a .. part"},
        {{"--report=/abs", "-"}, "tvout-sim: --report: \"/abs\" is absolute"},
        {{"--out", "afile", "-"},
         "tvout-sim: --out afile: afile is a file, not a folder; name a folder (it is made when "
         "missing)\n"},
        {{"--out=afile/sub", "-"}, "tvout-sim: --out afile/sub: afile is a file, not a folder"},
        // Nothing of the machine's own is written, however the root is named.
        {{"--root", "/", "w.tvout"}, "tvout-sim: --root /" + kRootRefused},
        {{"--root=//", "w.tvout"}, "tvout-sim: --root //" + kRootRefused},
        {{"--root", "/.", "w.tvout"}, "tvout-sim: --root /." + kRootRefused},
        {{"--root", "/tmp/..", "w.tvout"}, "tvout-sim: --root /tmp/.." + kRootRefused},
        {{"--root", "rootlink", "w.tvout"}, "tvout-sim: --root rootlink" + kRootRefused},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        ScratchFolder cwd;
        writeFile(cwd.file("afile"), "");
        fs::create_directory_symlink("/", cwd.file("rootlink"));
        // What a run on the real root would write: none of it may exist after.
        writeFile(cwd.file("w.tvout"), "file /tvout-sim-test-must-not-exist/a \"x\"\n");
        ProgramResult r = runProgram(c.args, cwd.path());
        EXPECT_FALSE(fs::exists("/tvout-sim-test-must-not-exist"));
        EXPECT_EQ(2, r.status);
        EXPECT_EQ(0u, r.err.find(c.err)) << r.err;
        EXPECT_EQ("", r.out);
    }
}

TEST(Program, ScriptErrorNamesFileAndLineAndStops) {
    ScratchFolder cwd;
    writeFile(cwd.file("bad.tvout"), "TvoutGetStatus\n\nNope 1\nTvoutSetStatus true\n");
    ProgramResult r = runProgram({"bad.tvout"}, cwd.path());
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("bad.tvout:3: unknown statement Nope (help lists the statements)\n", r.err);
    EXPECT_EQ("> TvoutInterface()\n> TvoutGetStatus()\n= 0\n", r.out);
}

TEST(Program, ReadsStandardInputForDashOrNoScript) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"-"}, std::vector<std::string>{}}) {
        ScratchFolder cwd;
        ProgramResult ok = runProgram(args, cwd.path(), "TvoutSetStatus true\nTvoutGetStatus\n");
        EXPECT_EQ(0, ok.status) << ok.err;
        EXPECT_EQ(
            "> TvoutInterface()\n> TvoutSetStatus(true)\n= 1\n> TvoutGetStatus()\n= 1\n"
            "> ~TvoutInterface()\n",
            ok.out);
        ProgramResult bad = runProgram(args, cwd.path(), "TvoutGetStatus\nTvoutGetStatus 1\n");
        EXPECT_EQ(2, bad.status);
        EXPECT_EQ(0u, bad.err.find("<stdin>:2: TvoutGetStatus takes 0 arguments")) << bad.err;
    }
}

// A caller may close a standard descriptor (`0<&-`): the run reads and writes
// it as /dev/null, so that no file the run opens takes its number; standard
// output closed is refused, as output nobody could read.
TEST(Program, AClosedStandardDescriptorIsTakenAsDevNull) {
    const std::string kRun =
        "> TvoutInterface()\n> TvoutSetStatus(true)\n= 1\n> TvoutGetStatus()\n= 1\n"
        "> ~TvoutInterface()\n";
    struct Case {
        std::vector<int> closed;
        std::string script;  // "" reads standard input
        int status;
        std::string out, err;
    } kCases[] = {
        {{0}, "s.tvout", 0, kRun, ""},
        {{0, 2}, "s.tvout", 0, kRun, ""},
        {{0}, "", 0, "> TvoutInterface()\n> ~TvoutInterface()\n", ""},  // an empty script
        {{2}, "bad.tvout", 2, "> TvoutInterface()\n> TvoutGetStatus()\n= 0\n", ""},
        {{1},
         "s.tvout",
         2,
         "",
         "tvout-sim: standard output is closed: what the run prints would be lost; send it to a "
         "file, a pipe or /dev/null\n"},
    };
    for (const Case& c : kCases) {
        ScratchFolder cwd;
        writeFile(cwd.file("s.tvout"), "TvoutSetStatus true\nTvoutGetStatus\n");
        writeFile(cwd.file("bad.tvout"), "TvoutGetStatus\nNope\n");
        std::vector<std::string> args;
        if (!c.script.empty()) args.push_back(c.script);
        ProgramStart start;
        start.closed = c.closed;
        ProgramResult r = runProgram(args, cwd.path(), "TvoutGetStatus\n", start);
        const std::string which = "closed " + std::to_string(c.closed[0]) + " with " + c.script;
        EXPECT_EQ(c.status, r.status) << which << ": " << r.err;
        EXPECT_EQ(c.out, r.out) << which;
        EXPECT_EQ(c.err, r.err) << which;
    }
}

// make passes its jobserver's descriptors to a recipe, a CI runner others: the
// library's files get the numbers of a fresh process all the same.
TEST(Program, DescriptorsTheCallerLeftOpenDoNotChangeTheTrace) {
    ScratchFolder cwd;
    ProgramStart start;
    start.inherited = 3;
    ProgramResult r =
        runProgram({"--out", "out/cable", kExamples + "/cable.tvout"}, cwd.path(), "", start);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(readFile(kExamples + "/cable.expected"), r.out);
}

// A shell's process substitution names the script by a descriptor it leaves
// open (/dev/fd/63): it is read before the inherited descriptors move aside.
TEST(Program, AScriptNamedByAnInheritedDescriptorRuns) {
    ScratchFolder cwd;
    writeFile(cwd.file("s.tvout"), "TvoutSetStatus true\nTvoutGetStatus\n");
    ProgramStart start;
    start.wrapper = {"/bin/sh", "-c", "exec 3<s.tvout 4</dev/null; exec \"$0\" \"$@\""};
    ProgramResult r = runProgram({"/dev/fd/3"}, cwd.path(), "", start);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(
        "> TvoutInterface()\n> TvoutSetStatus(true)\n= 1\n> TvoutGetStatus()\n= 1\n"
        "> ~TvoutInterface()\n",
        r.out);
}

// Without DejaVu Sans every measure and picture of text differs from the
// examples': the run says once what it draws text in instead. DejaVu Sans is
// hidden under an empty folder in a mount namespace of the run's own.
TEST(Program, TextInAnotherFaceThanDejaVuSansIsToldOnce) {
    const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu";
    if (!fs::exists(kDejaVu + "/DejaVuSans.ttf") || !fs::exists("/usr/bin/unshare"))
        GTEST_SKIP() << "needs DejaVu Sans in " << kDejaVu << " and unshare";
    ScratchFolder cwd;
    ProgramStart start;
    start.wrapper = {"/usr/bin/unshare", "-rm", "/bin/sh", "-c",
                     "mount -t tmpfs none " + kDejaVu + " || exit 99; exec \"$0\" \"$@\""};
    ProgramResult r = runProgram({"--out", "out/subtitles", kExamples + "/subtitles.tvout"},
                                 cwd.path(), "", start);
    if (r.status == 99 || r.err.find("unshare: ") == 0)
        GTEST_SKIP() << "no mount namespace here: " << r.err;
    EXPECT_EQ(0, r.status) << r.err;
    const std::string told = "tvoutplatform: DejaVu Sans is not installed; text is drawn in ";
    ASSERT_EQ(0u, r.err.find(told)) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find(told, 1)) << r.err;
    EXPECT_NE(std::string::npos,
              r.err.find("instead, so its measures and pictures differ from those made with "
                         "DejaVu Sans (the simulator's examples' among them)\n"))
        << r.err;
    EXPECT_NE(readFile(kExamples + "/subtitles.expected"), r.out);
}

TEST(Program, DoubleDashEndsTheOptions) {
    ScratchFolder cwd;
    writeFile(cwd.file("-x.tvout"), "TvoutGetStatus\n");
    ProgramResult r = runProgram({"--", "-x.tvout"}, cwd.path());
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("> TvoutGetStatus()\n= 0\n")) << r.out;
}

// The simulator's sandbox is --root or its own: TVOUT_ROOT, which host
// programs take theirs from, is said to be unused, and nothing is made under it.
TEST(Program, TvoutRootIsNotUsedAndNothingIsMadeUnderIt) {
    ScratchFolder cwd;
    writeFile(cwd.file("f.tvout"), "file /data/log/a \"x\"\n");
    ASSERT_EQ(0, setenv("TVOUT_ROOT", cwd.file("env").c_str(), 1));
    ProgramResult r = runProgram({"f.tvout"}, cwd.path());
    ProgramResult kept = runProgram({"--root", "dev", "f.tvout"}, cwd.path());
    unsetenv("TVOUT_ROOT");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(0, kept.status) << kept.err;
    EXPECT_EQ(
        "tvout-sim: TVOUT_ROOT is not used: device paths go to --root DIR, or to a "
        "temporary folder of the run's own\n",
        r.err);
    EXPECT_FALSE(fs::exists(cwd.file("env")));
    EXPECT_EQ("x", readFile(cwd.file("dev/data/log/a")));
}

// A temporary folder the run cannot make its sandbox in is named, with why.
TEST(Program, ATemporaryFolderThatCannotHoldTheSandboxIsNamedWithTheReason) {
    ScratchFolder cwd;
    writeFile(cwd.file("f.tvout"), "TvoutGetStatus\n");
    writeFile(cwd.file("a-file"), "");
    const std::string kHint = "; name another in TMPDIR, or give the sandbox with --root DIR\n";
    const struct {
        std::string tmpdir, why;
    } kCases[] = {
        {cwd.file("missing"), "No such file or directory"},
        {cwd.file("a-file"), "Not a directory"},
    };
    for (const auto& c : kCases) {
        // Only the program's: the test's own scratch folders are temporary ones.
        ProgramStart start;
        start.wrapper = {"/usr/bin/env", "TMPDIR=" + c.tmpdir};
        ProgramResult r = runProgram({"f.tvout"}, cwd.path(), "", start);
        EXPECT_EQ(2, r.status);
        EXPECT_EQ("tvout-sim: cannot make a sandbox folder in the temporary folder " + c.tmpdir +
                      " (TMPDIR): " + c.why + kHint,
                  r.err);
    }
}

// tvout-sim with `args` in `cwd`, its standard input and output the
// descriptors given (closed here once the child has them).
pid_t startProgram(const std::vector<std::string>& args, const std::string& cwd, int in, int out,
                   int err = -1) {
    std::vector<std::string> words = programCommand(args);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || chdir(cwd.c_str()) != 0) _exit(126);
        if (err >= 0 && dup2(err, 2) < 0) _exit(126);
        signal(SIGPIPE, SIG_DFL);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in);
    close(out);
    if (err >= 0) close(err);
    return pid;
}

int waitStatus(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A program driving the simulator through pipes gets each answer while its
// input is still open: the output of a statement is not held until the end.
TEST(Program, ThroughAPipeEachStatementsOutputComesWhenItEnds) {
    ScratchFolder cwd;
    int toSim[2], fromSim[2];
    ASSERT_EQ(0, pipe2(toSim, O_CLOEXEC));
    ASSERT_EQ(0, pipe2(fromSim, O_CLOEXEC));
    pid_t pid = startProgram({"-"}, cwd.path(), toSim[0], fromSim[1]);
    ASSERT_GT(pid, 0);
    const std::string line = "TvoutGetStatus\n";
    ASSERT_EQ(ssize_t(line.size()), write(toSim[1], line.data(), line.size()));
    std::string got;
    const std::string want = "> TvoutInterface()\n> TvoutGetStatus()\n= 0\n";
    // Not a measure of speed: a generous bound, so that a fault fails rather than hangs.
    while (got.size() < want.size()) {
        pollfd p = {fromSim[0], POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) break;
        char bytes[256];
        ssize_t n = read(fromSim[0], bytes, sizeof bytes);
        if (n <= 0) break;
        got.append(bytes, size_t(n));
    }
    EXPECT_EQ(want, got);
    close(toSim[1]);
    EXPECT_EQ(0, waitStatus(pid));
    close(fromSim[0]);
}

// Reads `fd` until what came ends with `want`, or for a generous bound, so that
// a fault fails rather than hangs.
std::string readUntil(int fd, const std::string& want) {
    std::string got;
    while (got.size() < want.size() || got.compare(got.size() - want.size(), want.size(), want)) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) break;
        char bytes[256];
        ssize_t n = read(fd, bytes, sizeof bytes);
        if (n <= 0) break;
        got.append(bytes, size_t(n));
    }
    return got;
}

// SIGTERM while the next line is awaited names the last line read, or says
// none was; a line the signal cut off before its newline is not run.
TEST(Program, ASignalWhileALineIsAwaitedNamesTheLastLineReadAndRunsNoPartOfOne) {
    const struct {
        std::string lines, partial, err;
    } kCases[] = {
        {"", "", "<stdin>: stopped by SIGTERM before any line was read\n"},
        {"TvoutGetStatus\n", "", "<stdin>:1: stopped by SIGTERM\n"},
        {"TvoutGetStatus\n", "TvoutSetResolution 10", "<stdin>:1: stopped by SIGTERM\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.lines + c.partial);
        ScratchFolder cwd;
        int toSim[2], fromSim[2];
        ASSERT_EQ(0, pipe2(toSim, O_CLOEXEC));
        ASSERT_EQ(0, pipe2(fromSim, O_CLOEXEC));
        const int waiting = fcntl(toSim[0], F_DUPFD_CLOEXEC, 0);  // to see what is still unread
        const int err = open(cwd.file("err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        pid_t pid = startProgram({"-"}, cwd.path(), toSim[0], fromSim[1], err);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(ssize_t(c.lines.size()), write(toSim[1], c.lines.data(), c.lines.size()));
        std::string out = c.lines.empty() ? "" : readUntil(fromSim[0], "= 0\n");
        ASSERT_EQ(ssize_t(c.partial.size()), write(toSim[1], c.partial.data(), c.partial.size()));
        // The signal comes once the program has read all it was sent and waits
        // in a read of the pipe again.
        const std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
        for (int tries = 0; tries < 20000; ++tries) {
            int unread = 0;
            if (ioctl(waiting, FIONREAD, &unread) == 0 && unread == 0 &&
                readFile(wchan).find("pipe_read") != std::string::npos)
                break;
            usleep(1000);
        }
        kill(pid, SIGTERM);
        close(toSim[1]);
        out += readUntil(fromSim[0], "> ~TvoutInterface()\n");
        EXPECT_EQ(128 + SIGTERM, waitStatus(pid));
        EXPECT_EQ(c.err, readFile(cwd.file("err")));
        EXPECT_EQ(std::string::npos, out.find("TvoutSetResolution")) << out;
        close(waiting);
        close(fromSim[0]);
    }
}

// A reader that is gone, or an output that cannot be written, ends the run
// after the statement that wrote, not after the rest of the script.
TEST(Program, AFailedWriteOfStandardOutputEndsTheRunAtOnce) {
    std::string script;
    for (int i = 1; i <= 20; ++i) script += "snapshot s" + std::to_string(i) + ".png\n";
    struct Case {
        const char* output;
        int status;
    };
    const Case kCases[] = {{"a closed pipe", 128 + SIGPIPE}, {"/dev/full", 2}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.output);
        ScratchFolder cwd;
        writeFile(cwd.file("many.tvout"), script);
        int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        int out = -1;
        if (c.status == 2) {
            out = open(c.output, O_WRONLY | O_CLOEXEC);
        } else {
            int ends[2];
            ASSERT_EQ(0, pipe2(ends, O_CLOEXEC));
            close(ends[0]);  // the reader is gone before the first line
            out = ends[1];
        }
        ASSERT_GE(out, 0);
        pid_t pid = startProgram({"many.tvout"}, cwd.path(), in, out);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(c.status, waitStatus(pid));
        EXPECT_FALSE(fs::exists(cwd.file("s2.png")));
        EXPECT_FALSE(fs::exists(cwd.file("s20.png")));
    }
}

TEST(Program, RootKeepsTheSandboxAndOutIsMadeWhenMissing) {
    ScratchFolder cwd;
    writeFile(cwd.file("keep.tvout"),
              "TvoutSetDefaultString \"kept\"\nTvoutSetResolution 720\nsnapshot x.png\n");
    ProgramResult r = runProgram({"--root", "dev", "--out=a/b", "keep.tvout"}, cwd.path());
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("kept", readFile(cwd.file("dev/data/log/TvoutString.txt")));
    EXPECT_NE(std::string::npos, r.out.find("snapshot: a/b/x.png (1280x720)\n")) << r.out;
    host::Image image;
    EXPECT_TRUE(host::readPng(cwd.file("a/b/x.png"), &image));
    EXPECT_EQ(1280, image.width);
}

std::vector<std::string> exampleNames() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kExamples, ec))
        if (entry.path().extension() == ".tvout") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Examples, ThereAreExamplesEachWithItsExpectedOutput) {
    std::vector<std::string> names = exampleNames();
    EXPECT_GE(names.size(), 2u);
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "demo"));
    for (const std::string& name : names)
        EXPECT_TRUE(fs::exists(kExamples + "/" + name + ".expected")) << name;
}

class ExampleRun : public ::testing::TestWithParam<std::string> {};

// Each example runs as the README says, with --out out/NAME, from a fresh folder.
TEST_P(ExampleRun, OutputMatchesTheExpectedFileAndEverySnapshotIsWritten) {
    const std::string name = GetParam();
    const std::string expectedPath = kExamples + "/" + name + ".expected";
    ScratchFolder cwd;
    ProgramResult r =
        runProgram({"--out", "out/" + name, kExamples + "/" + name + ".tvout"}, cwd.path());
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);

    // Only an expected file whose content changed is rewritten, and its run
    // fails all the same: the variable left set in CI cannot turn a changed
    // output into a pass.
    const std::string expected = readFile(expectedPath);
    const char* update = std::getenv("TVOUT_UPDATE_EXPECTED");
    if (update && std::string(update) == "1" && r.out != expected) {
        writeFile(expectedPath, r.out);
        ADD_FAILURE() << "rewrote " << expectedPath
                      << " with the new output: read the change before keeping it";
        return;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    EXPECT_EQ(expected, r.out)
        << "when the new output is right, accept it with\n  cd " TVOUT_BINARY_DIR
           " && TVOUT_UPDATE_EXPECTED=1 ctest -R '^"
        << test->test_suite_name() << '.' << test->name() << "$'\nand read the change to "
        << expectedPath << " before keeping it";

    std::regex snapshot("^snapshot: (\\S+) \\(([0-9]+)x([0-9]+)");
    for (const std::string& line : splitLines(r.out)) {
        std::smatch m;
        if (!std::regex_search(line, m, snapshot)) continue;
        host::Image image;
        EXPECT_TRUE(host::readPng(cwd.file(m[1].str()), &image)) << line;
        EXPECT_EQ(std::stoi(m[2].str()), image.width) << line;
        EXPECT_EQ(std::stoi(m[3].str()), image.height) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(All, ExampleRun, ::testing::ValuesIn(exampleNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string id = info.param;
                             for (char& c : id)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return id;
                         });

}  // namespace
}  // namespace test
}  // namespace sim
}  // namespace tvout
