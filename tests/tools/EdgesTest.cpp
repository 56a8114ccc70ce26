// What the simulator reads and writes at its edges: a script only as a file, a
// pipe or a terminal, and bounded; pictures, the report and the history only
// where they are named, never through a link or special file in the way; a
// closed pipe ends the run cleanly; the trace is the same on every run.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "HistoryFile.h"
#include "ScriptInput.h"
#include "SimTest.h"

namespace tvout {
namespace sim {
namespace test {
namespace {

namespace fs = std::filesystem;

// An empty `part` is found in every text, so a case that expects no message passes this check and
// rests on its other expectations.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// `make` is a function and not a ready path because the table is built before the scratch folder
// of a case exists.
struct ScriptCase {
    const char* name;
    // Makes what the case reads in the folder and gives the script argument.
    std::function<std::string(const ScratchFolder&)> make;
    // The exit status: 0 when the script ran to its end, 2 when it was refused.
    int status;
    const char* err;  // a part of standard error; "" for none
    const char* out;  // a line of standard output; "" for none
};

// Runs the real program once per case, in a folder of its own. Refusals must give both the status
// and the reason, and the two line-length cases pin the bound from either side.
TEST(Edges, AScriptIsReadOnlyAsAFileAPipeOrATerminalAndBounded) {
    const ScriptCase kCases[] = {
        {"a folder", [](const ScratchFolder& f) { return f.path(); }, 2, "it is a folder", ""},
        {"an endless device", [](const ScratchFolder&) { return std::string("/dev/zero"); }, 2,
         "cannot read /dev/zero: it is a device", ""},
        {"the null device: an empty script",
         [](const ScratchFolder&) { return std::string("/dev/null"); }, 0, "",
         "> ~TvoutInterface()"},
        {"a missing file", [](const ScratchFolder& f) { return f.file("none.tvout"); }, 2,
         "No such file", ""},
        {"a line past the bound",
         [](const ScratchFolder& f) {
             // The second line is `kMaxLineBytes` + 7 bytes long, counting the echo, the space and
             // both quotes. The case also expects "one" in the output: the line before the long
             // one still runs, so the script is not refused as a whole.
             writeFile(f.file("long.tvout"),
                       "echo \"one\"\necho \"" + std::string(kMaxLineBytes, 'x') + "\"\n");
             return f.file("long.tvout");
         },
         2, "long.tvout:2: the line is longer than 1 MiB", "one"},
        {"a line at the bound",
         [](const ScratchFolder& f) {
             // The `#` and the filler make exactly `kMaxLineBytes`, the longest line allowed when
             // the newline is not counted. The last line has no newline on purpose and must run
             // all the same.
             writeFile(f.file("edge.tvout"),
                       "#" + std::string(kMaxLineBytes - 1, 'x') + "\necho \"after\"");
             return f.file("edge.tvout");
         },
         0, "", "after"},
    };
    for (const ScriptCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string script = c.make(folder);
        ProgramResult r = runProgram({script}, folder.path());
        EXPECT_EQ(c.status, r.status) << r.err;
        EXPECT_TRUE(contains(r.err, c.err)) << r.err;
        if (*c.out) {
            EXPECT_TRUE(inOrder(splitLines(r.out), {c.out}));
        }
    }
}

// Opening a FIFO for writing blocks until someone opens it for reading, so the writer needs its
// own thread; on the test's thread it would wait for a program not yet started.
TEST(Edges, ANamedPipeIsReadAsItsWriterWrites) {
    ScratchFolder folder;
    const std::string fifo = folder.file("script.fifo");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    std::thread writer([&] {
        int fd = open(fifo.c_str(), O_WRONLY);  // waits for the simulator
        const char text[] = "echo \"through a pipe\"\nTvoutGetStatus\n";
        if (fd >= 0) {
            // `sizeof text - 1` leaves out the terminating zero, which would otherwise reach the
            // script as a stray byte.
            EXPECT_EQ(ssize_t(sizeof text - 1), write(fd, text, sizeof text - 1));
            // Closing the last writing end gives the simulator its end of file; without it the run
            // would go on waiting for more lines.
            close(fd);
        }
    });
    ProgramResult r = runProgram({fifo}, folder.path());
    // The thread uses `fifo` by reference, so it has to finish before the test returns.
    writer.join();
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(inOrder(splitLines(r.out), {"through a pipe", "> TvoutGetStatus()"}));
}

struct WriteCase {
    const char* name;
    const char* script;
    // Extra options, placed after `--out out` and before the script's name.
    std::vector<const char*> args;
    // Puts something in the way under out/, pointing at `outside`.
    std::function<void(const std::string& out, const std::string& outside)> trap;
    // 0 when the thing in the way is replaced and the run goes on, 2 when the run refuses to write
    // there.
    int status;
    const char* err;
    const char* written;  // a regular file under out/ the run must leave; "" for none
};

// Two outcomes are told apart. A link or FIFO at the place of the output file itself is replaced
// by a regular file, and the run succeeds. A link in place of a folder on the way, or a real
// folder where the file should go, is refused with status 2.
TEST(Edges, NothingIsWrittenThroughALinkOrSpecialFileInTheWay) {
    const WriteCase kCases[] = {
        {"a link where the report's page goes",
         "TvoutGetStatus\n",
         {"--report", "rep"},
         [](const std::string& out, const std::string& outside) {
             fs::create_directories(out + "/rep");
             fs::create_symlink(outside + "/precious.txt", out + "/rep/index.html");
         },
         0,
         "",
         "rep/index.html"},
        {"the report's folder a link",
         "TvoutGetStatus\n",
         {"--report", "rep"},
         [](const std::string& out, const std::string& outside) {
             fs::create_directories(out);
             fs::create_directory_symlink(outside, out + "/rep");
         },
         2,
         "rep is a link",
         ""},
        {"a link where a snapshot goes",
         "snapshot shot.png\n",
         {},
         [](const std::string& out, const std::string& outside) {
             fs::create_directories(out);
             fs::create_symlink(outside + "/precious.txt", out + "/shot.png");
         },
         0,
         "",
         "shot.png"},
        {"a FIFO where a snapshot goes",
         "snapshot shot.png\n",
         {},
         [](const std::string& out, const std::string&) {
             fs::create_directories(out);
             // A fatal assertion in a lambda leaves only the lambda, so the case would go on to
             // its own expectations after a failed mkfifo.
             ASSERT_EQ(0, mkfifo((out + "/shot.png").c_str(), 0600));
         },
         0,
         "",
         "shot.png"},
        {"a snapshot's folder a link",
         "snapshot sub/shot.png\n",
         {},
         [](const std::string& out, const std::string& outside) {
             fs::create_directories(out);
             fs::create_directory_symlink(outside, out + "/sub");
         },
         2,
         "sub is a link",
         ""},
        {"a folder where a snapshot goes",
         "snapshot shot.png\n",
         {},
         [](const std::string& out, const std::string&) {
             fs::create_directories(out + "/shot.png");
         },
         2,
         "a folder is in the way",
         ""},
    };
    for (const WriteCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchFolder cwd;
        const std::string outside = cwd.file("outside");
        fs::create_directories(outside);
        writeFile(outside + "/precious.txt", "precious");
        // The trap makes `out` itself and has to run before the program, which must find the
        // obstacle already there.
        c.trap(cwd.file("out"), outside);
        writeFile(cwd.file("run.tvout"), c.script);
        // `out` is relative and the program runs in `cwd.path()`, so it is the same folder that
        // the trap prepared.
        std::vector<std::string> args = {"--out", "out"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("run.tvout");
        ProgramResult r = runProgram(args, cwd.path());
        EXPECT_EQ(c.status, r.status) << r.err;
        EXPECT_TRUE(contains(r.err, c.err)) << r.err;
        // Outside --out: as it was, and nothing added.
        EXPECT_EQ("precious", readFile(outside + "/precious.txt"));
        // The one entry is precious.txt. The count catches a new file written through a folder
        // link, which the comparison of the contents would miss.
        EXPECT_EQ(1, std::distance(fs::directory_iterator(outside), fs::directory_iterator()));
        if (*c.written) {
            std::error_code ec;
            // symlink_status looks at the entry itself. Following the link would find
            // precious.txt, a regular file, and pass although the link was still there.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cwd.file("out/") + c.written, ec)));
        }
    }
}

// Covers two answers of loadHistory at once: the lines it loads, and its result, which says
// whether the history may later be saved to that path. A missing or empty file loads nothing yet
// may be written, while a file without the exact first line is left alone, since it may be
// something else of the user's.
TEST(Edges, TheHistoryIsLoadedOnlyFromARegularFileOfBoundedSizeAndWrittenOnlyWhenRead) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        bool writable;
        std::vector<std::string> lines;  // oldest first
    };
    const Case kCases[] = {
        {"missing", [](const std::string&) {}, true, {}},
        {"empty", [](const std::string& p) { writeFile(p, ""); }, true, {}},
        {"a regular file",
         [](const std::string& p) { writeFile(p, "_HiStOrY_V2_\nlayers\n"); },
         true,
         {"layers"}},
        {"a link to one",
         [](const std::string& p) {
             // Loading follows a link to a regular file; the next test shows that saving does not.
             writeFile(p + ".real", "_HiStOrY_V2_\nlayers\n");
             fs::create_symlink(p + ".real", p);
         },
         true,
         {"layers"}},
        // A line the editor could not show: its bad byte (\377 as the file
        // encodes it) becomes U+FFFD, the lines around it stay.
        {"a line that is not UTF-8",
         [](const std::string& p) { writeFile(p, "_HiStOrY_V2_\nlayers\nbad\\377\\303x\nhelp\n"); },
         true,
         {"layers", "bad\xef\xbf\xbd\xef\xbf\xbdx", "help"}},
        // The load would wait for a writer that never comes.
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(0, mkfifo(p.c_str(), 0600)); }, false, {}},
        {"a folder", [](const std::string& p) { fs::create_directories(p); }, false, {}},
        {"larger than the bound",
         [](const std::string& p) { fs::resize_file((writeFile(p, ""), p), kMaxHistoryBytes + 1); },
         false,
         {}},
        {"plain text", [](const std::string& p) { writeFile(p, "layers\nhelp\n"); }, false, {}},
        {"a longer first line",
         [](const std::string& p) { writeFile(p, "_HiStOrY_V2_x\nlayers\n"); },
         false,
         {}},
        {"unreadable",
         [](const std::string& p) {
             writeFile(p, "_HiStOrY_V2_\nlayers\n");
             // The permissions go last, since the file has to be filled first.
             fs::permissions(p, fs::perms::none);
         },
         // root reads it all the same
         geteuid() == 0,
         geteuid() == 0 ? std::vector<std::string>{"layers"} : std::vector<std::string>{}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string path = folder.file("history");
        // Runs before the load and may leave nothing at `path`, as the first case does.
        c.make(path);
        History* lines = history_init();
        HistEvent ev;
        // libedit keeps no entries until a size is set; ten is more than the longest case here,
        // which loads three.
        history(lines, &ev, H_SETSIZE, 10);
        EXPECT_EQ(c.writable, loadHistory(lines, path));
        std::vector<std::string> loaded;
        // In libedit H_LAST is the oldest entry and H_PREV steps to a newer one, so the lines come
        // out in the order of the file. A negative result ends the walk.
        for (int r = history(lines, &ev, H_LAST); r >= 0; r = history(lines, &ev, H_PREV))
            loaded.push_back(ev.str);
        // The texts belong to the history object, so they were copied into strings before it is
        // freed.
        history_end(lines);
        EXPECT_EQ(c.lines, loaded);
    }
}

// The path is a link to a file that must survive. The expectations fit a new file moved over the
// name, as rename does: it replaces a link and does not follow it.
TEST(Edges, TheHistoryIsSavedInPlaceOfALinkNotThroughIt) {
    ScratchFolder folder;
    writeFile(folder.file("precious.txt"), "precious");
    const std::string path = folder.file("state/history");
    fs::create_directories(folder.file("state"));
    fs::create_symlink(folder.file("precious.txt"), path);
    History* lines = history_init();
    HistEvent ev;
    history(lines, &ev, H_SETSIZE, 10);
    history(lines, &ev, H_ENTER, "TvoutGetStatus");
    // Saving has to come before history_end, which frees the entries.
    EXPECT_TRUE(saveHistory(lines, path));
    history_end(lines);
    EXPECT_EQ("precious", readFile(folder.file("precious.txt")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_TRUE(contains(readFile(path), "TvoutGetStatus"));
    // No partial file left beside it.
    EXPECT_EQ(
        1, std::distance(fs::directory_iterator(folder.file("state")), fs::directory_iterator()));
}

// Runs the program with its standard output a pipe nobody reads, with its
// temporary folder in `tmp`; the status as runProgram gives it.
int runIntoClosedPipe(const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& tmp) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    // `words` owns the characters that `argv` points at, so it must stay alive and unchanged until
    // execv has run. The closing null pointer marks the end of the list for execv.
    std::vector<std::string> words = programCommand(args);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    // Built before the fork and kept to the end, because putenv stores the pointer and makes no
    // copy.
    const std::string tmpdir = "TMPDIR=" + tmp;
    pid_t pid = fork();
    if (pid == 0) {
        int devNull = open("/dev/null", O_RDWR);
        // The child leaves by _exit, so that it does not run the test program's exit handlers or
        // flush its copied buffers. As in shells, 126 stands for a failed set-up and 127 for a
        // program that could not be started.
        if (devNull < 0 || chdir(cwd.c_str()) != 0) _exit(126);
        dup2(devNull, 0);
        dup2(pipeFds[1], 1);
        dup2(devNull, 2);
        // Without this the program would inherit a reading end of its own pipe, and its writes
        // would never meet a closed one.
        close(pipeFds[0]);
        putenv(const_cast<char*>(tmpdir.c_str()));
        // An ignored signal stays ignored across execv, and a write would then fail with EPIPE in
        // place of raising the signal, so the default is restored.
        signal(SIGPIPE, SIG_DFL);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[0]);  // the reader goes away at once
    close(pipeFds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal is given as 128 plus its number: SIGPIPE is 13 on Linux, so 141.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The run must end by SIGPIPE, as a command in a pipeline does, but only after its clean-up: the
// temporary folder is empty and the page is complete up to its closing tag.
TEST(Edges, AClosedPipeEndsTheRunWithTheSandboxRemovedAndTheReportWritten) {
    ScratchFolder cwd;
    const std::string tmp = cwd.file("tmp");
    fs::create_directories(tmp);
    std::string script;
    // Each line prints 20 bytes with its newline, 100,000 in all. That is more than the usual 64
    // KiB of a Linux pipe, so the program cannot finish into the buffer even if it starts before
    // the parent has closed the reading end.
    for (int i = 0; i < 5000; ++i) script += "echo \"a line nobody reads\"\n";
    writeFile(cwd.file("run.tvout"), script);
    EXPECT_EQ(128 + SIGPIPE, runIntoClosedPipe({"--report", "rep", "run.tvout"}, cwd.path(), tmp));
    // TMPDIR pointed here, so a sandbox left behind would show up as an entry.
    EXPECT_EQ(0, std::distance(fs::directory_iterator(tmp), fs::directory_iterator()));
    const std::string html = readFile(cwd.file("rep/index.html"));
    EXPECT_TRUE(contains(html, "</html>")) << html.size();
    EXPECT_TRUE(contains(html, "a line nobody reads"));
    // What the run printed after the pipe closed is in the page all the same.
    EXPECT_TRUE(contains(html, "The run stops here: the reader of standard output went away"));
    // The line is HTML-escaped in the page. It shows that the interface object was still destroyed
    // after the output was lost.
    EXPECT_TRUE(contains(html, "&gt; ~TvoutInterface()"));
}

TEST(Edges, TheTraceIsTheSameOnEveryRun) {
    ScratchFolder cwd;
    // The store writes a temporary file named by the process id.
    writeFile(cwd.file("run.tvout"), "TvoutSetDefaultString \"stored\"\nTvoutPostSuspend null\n");
    // Reference holders are addresses, which differ between runs too.
    ProgramResult first = runProgram({"--trace=all", "run.tvout"}, cwd.path());
    // The second process has its own id and, as a rule, other addresses, so equal output needs
    // both to be replaced by stable names.
    ProgramResult second = runProgram({"--trace=all", "run.tvout"}, cwd.path());
    ASSERT_EQ(0, first.status) << first.err;
    // These two lines make sure that the trace really holds a file name with a process id and a
    // reference holder. Without them the comparison below would also pass on a trace that left
    // such entries out.
    EXPECT_TRUE(contains(first.out, "TvoutString.txt.PID.0.tmp")) << first.out;
    EXPECT_TRUE(contains(first.out, "ref: incStrong(SurfaceComposerClient#1, id=@1) -> 1"));
    EXPECT_EQ(first.out, second.out);
}

}  // namespace
}  // namespace test
}  // namespace sim
}  // namespace tvout
