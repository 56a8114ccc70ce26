#include "Pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "SimTest.h"

namespace tvout {
namespace sim {
namespace test {

namespace {

const int kPatienceMs = 20000;

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

PtyProgram::PtyProgram(const std::vector<std::string>& args, const std::string& cwd,
                       const std::vector<std::string>& env, const std::string& output) {
    std::vector<std::string> argStrings = programCommand(args);
    std::vector<char*> argv;
    for (std::string& a : argStrings) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = env;
    envStrings.push_back("TERM=xterm");
    std::vector<char*> envPointers;
    for (std::string& e : envStrings) envPointers.push_back(&e[0]);
    envPointers.push_back(nullptr);

    struct winsize size = {};
    size.ws_row = 40;
    size.ws_col = 120;
    mPid = forkpty(&mMaster, nullptr, nullptr, &size);
    if (mPid == 0) {
        // A terminal drops what waits to be shown when Ctrl-C comes; the tests
        // read all of it.
        struct termios mode;
        if (tcgetattr(STDIN_FILENO, &mode) == 0) {
            mode.c_lflag |= NOFLSH;
            tcsetattr(STDIN_FILENO, TCSANOW, &mode);
        }
        if (chdir(cwd.c_str()) != 0) _exit(126);
        if (!output.empty()) {
            const int file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (file < 0 || dup2(file, STDOUT_FILENO) < 0) _exit(126);
        }
        for (char* e : envPointers)
            if (e) putenv(e);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (mPid < 0) ADD_FAILURE() << "forkpty failed";
}

PtyProgram::~PtyProgram() {
    if (mPid > 0) {
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
    }
    if (mMaster >= 0) close(mMaster);
}

// The terminal's input holds a few KiB: keys past that go in as the program
// takes them, while what it echoes is read, or both sides would wait.
void PtyProgram::type(const std::string& keys) {
    const int flags = fcntl(mMaster, F_GETFL);
    fcntl(mMaster, F_SETFL, flags | O_NONBLOCK);
    const int64_t end = nowMs() + kPatienceMs;
    size_t done = 0;
    while (done < keys.size() && nowMs() < end) {
        ssize_t n = write(mMaster, keys.data() + done, keys.size() - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno != EINTR && errno != EAGAIN) break;
        struct pollfd p = {mMaster, POLLIN | POLLOUT, 0};
        if (poll(&p, 1, 100) > 0 && (p.revents & POLLIN)) {
            char buffer[4096];
            ssize_t got = read(mMaster, buffer, sizeof buffer);
            if (got > 0) mOutput.append(buffer, size_t(got));
        }
    }
    fcntl(mMaster, F_SETFL, flags);
}

bool PtyProgram::readSome(int timeoutMs) {
    struct pollfd p = {mMaster, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(mMaster, buffer, sizeof buffer);
    if (n <= 0) return false;  // EIO: the program closed the terminal
    mOutput.append(buffer, size_t(n));
    return true;
}

bool PtyProgram::waitFor(const std::string& text, size_t from) {
    const int64_t end = nowMs() + kPatienceMs;
    while (mOutput.find(text, from) == std::string::npos) {
        int64_t left = end - nowMs();
        if (left <= 0 || !readSome(int(left))) return mOutput.find(text, from) != std::string::npos;
    }
    return true;
}

bool PtyProgram::waitForPrompt(size_t from) {
    if (!waitFor("tvout> ", from)) return false;
    // The prompt is drawn before the line editor takes the terminal out of
    // line mode; keys typed in between go through the terminal's own line
    // discipline instead. Natively that is a few microseconds, under user-mode
    // emulation long enough for a test to type into it.
    const int64_t end = nowMs() + kPatienceMs;
    for (;;) {
        struct termios mode;
        if (tcgetattr(mMaster, &mode) != 0) return false;
        if (!(mode.c_lflag & ICANON)) return true;
        if (nowMs() >= end) return false;
        readSome(10);
    }
}

int PtyProgram::wait() {
    const int64_t end = nowMs() + kPatienceMs;
    while (nowMs() < end && readSome(int(end - nowMs()))) {
    }
    int status = 0;
    for (;;) {
        pid_t r = waitpid(mPid, &status, WNOHANG);
        if (r == mPid) break;
        if (r < 0 && errno != EINTR) return -1;
        if (nowMs() >= end) return -1;
        usleep(10000);
    }
    mPid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace test
}  // namespace sim
}  // namespace tvout
