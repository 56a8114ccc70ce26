/*
 * Runs scripts for the tests in two ways: inside the test process through a Runner that prints
 * into string streams, or as the built program in a forked child whose standard streams are files.
 * Both ways keep their files in a ScratchFolder, and both hand back a status with the output and
 * the error text. The child's command line is put together from an optional wrapper, the
 * emulator's words if there are any, the program's path and its arguments. The small file and line
 * helpers serve both these runs and the checks made on their output.
 */
#include "SimTest.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tvout {
namespace sim {
namespace test {

namespace fs = std::filesystem;

// mkdtemp writes the final name over the X's in place, so it needs the string's own writable
// buffer. The path stays empty when it fails, which the destructor relies on.
ScratchFolder::ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "tvout-sim-test-XXXXXX").string();
    if (mkdtemp(&pattern[0])) mPath = pattern;
    EXPECT_FALSE(mPath.empty()) << "cannot make a scratch folder";
}

// The overload with an error code is used so that a failed removal does not throw out of a
// destructor.
ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    if (!mPath.empty()) fs::remove_all(mPath, ec);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A newline at the end adds no empty last line: "a\nb\n" and "a\nb" both give two lines, and empty
// text gives none.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream s(text);
    std::string line;
    while (std::getline(s, line)) lines.push_back(line);
    return lines;
}

::testing::AssertionResult inOrder(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& want) {
    // The position only moves forward. With lines a, b, a and wanted b, a, the b is found at 1 and
    // the a at 2; wanted b, b fails, as the search for the second starts at 2.
    size_t at = 0;
    for (const std::string& w : want) {
        while (at < lines.size() && lines[at] != w) ++at;
        if (at == lines.size()) {
            std::string all;
            for (const std::string& l : lines) all += "  " + l + "\n";
            return ::testing::AssertionFailure() << "missing, or out of order: " << w << "\nin:\n"
                                                 << all;
        }
        // Steps past the match, so that one line cannot satisfy two wanted ones.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// Runs in one test share the fixture's scratch folder, so a later run finds the files an earlier
// one left. A runner that does not start fails the test and gives status -1 with no output.
RunnerTest::Run RunnerTest::run(const std::string& script, TraceMask trace, bool typed) {
    Run r;
    std::ostringstream out, err;
    RunnerConfig config;
    config.out = mScratch.file("out");
    config.root = mScratch.file("root");
    config.trace = trace;
    {
        // The inner block ends the runner's life before the streams are read, and the streams,
        // declared first, outlive the runner that holds on to its output.
        Runner runner(config, out);
        std::string error;
        if (!runner.start(&error)) {
            ADD_FAILURE() << error;
            r.status = -1;
            return r;
        }
        std::istringstream in(script);
        r.status = runScript(runner, in, "test.tvout", out, err, typed);
    }
    r.out = out.str();
    r.err = err.str();
    return r;
}

std::string programPath() { return TVOUT_BINARY_DIR "/tools/tvout-sim"; }

std::vector<std::string> emulatorCommand() {
    // The macro expands to nothing or to words that each end in a comma. The nullptr keeps the
    // array from being empty in the first case, and is left out of the copy below.
    const char* const words[] = {TVOUT_EMULATOR_ARGV nullptr};
    return std::vector<std::string>(std::begin(words), std::end(words) - 1);
}

std::vector<std::string> programCommand(const std::vector<std::string>& args) {
    std::vector<std::string> command = emulatorCommand();
    command.push_back(programPath());
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// Output goes to files rather than pipes, so the child cannot block on a full pipe while the
// parent waits for it to end.
ProgramResult runProgram(const std::vector<std::string>& args, const std::string& cwd,
                         const std::string& input, const ProgramStart& start) {
    ProgramResult result;
    ScratchFolder io;
    const std::string inPath = io.file("in"), outPath = io.file("out"), errPath = io.file("err");
    writeFile(inPath, input);

    // Everything the child needs is made before the fork: it only calls what
    // is safe between fork and exec. A cross build's program runs through the
    // same emulator as the tests: an emulated process cannot exec a foreign binary.
    std::vector<std::string> argStrings = start.wrapper;
    for (const std::string& word : programCommand(args)) argStrings.push_back(word);
    std::vector<char*> argv;
    // These pointers go into argStrings, which must not change from here on: growing it could move
    // the strings and leave argv dangling.
    for (std::string& a : argStrings) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return result;
    }
    // The child leaves only by exec or _exit. A return would run the rest of the test a second
    // time and remove the scratch folder under the parent.
    if (pid == 0) {
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // 126 tells that the child could not be set up, 127 below that the exec itself failed.
        if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Closed by the exec, not before it: under emulation the emulator runs in
        // this very process and may hold descriptors of its own in this range.
        if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
            for (int fd = 3; fd < 4096; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
        // Comes after the marking above, so these descriptors are not marked and stay open across
        // the exec.
        if (start.inherited > 0) {
            // These three are the test's own, so their numbers are free again
            // for the descriptors the program inherits.
            close(in);
            close(out);
            close(err);
            for (int i = 0; i < start.inherited; ++i) open("/dev/null", O_RDONLY);
        }
        // Last, because an open takes the lowest free number: closed any earlier, 0, 1 or 2 would
        // be filled by one of the /dev/null descriptors.
        for (int fd : start.closed) close(fd);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // A signal that interrupts the wait does not mean the child has ended, so the wait is taken up
    // again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by SIGKILL, signal 9, gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

}  // namespace test
}  // namespace sim
}  // namespace tvout
