#include "ScriptInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Interrupt.h"

namespace tvout {
namespace sim {

namespace {

// The null device reads as an empty file: `< /dev/null` is how a script is
// given nothing.
bool isNullDevice(const struct stat& st) {
    return S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 && minor(st.st_rdev) == 3;
}

}  // namespace

std::string notAScript(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return std::strerror(errno);
    if (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return "";
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (S_ISCHR(st.st_mode) && (::isatty(fd) || isNullDevice(st))) return "";
    return "it is a device, not a file, a pipe or a terminal";
}

bool openScriptAsInput(const std::string& path, std::string* why) {
    // A FIFO is opened as a reader of a named pipe opens it, waiting for its
    // writer: a first open that did not wait, closed again, would drop what a
    // writer wrote in between. Anything else is opened without waiting (a
    // device might hold the open) and then looked at.
    struct stat st;
    const bool fifo = ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (fifo ? 0 : O_NONBLOCK));
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    *why = notAScript(fd);
    if (!why->empty()) {
        ::close(fd);
        return false;
    }
    // Reads wait for a pipe's or a terminal's next line.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (::dup2(fd, STDIN_FILENO) < 0) {
        *why = std::strerror(errno);
        ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

int FdReader::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
        if (pendingInterrupt()) return traits_type::eof();
        ssize_t n = ::read(mFd, mBuffer, sizeof mBuffer);
        // A signal that ends the run (Ctrl-C while a pipe is quiet) ends the
        // input; the caller then finds the signal.
        if (n < 0 && errno == EINTR && !pendingInterrupt()) continue;
        if (n <= 0) return traits_type::eof();
        setg(mBuffer, mBuffer, mBuffer + n);
        return traits_type::to_int_type(*gptr());
    }
}

bool readScriptLine(std::istream& in, std::string* line, bool* tooLong) {
    *tooLong = false;
    line->clear();
    std::streambuf* buf = in.rdbuf();
    bool any = false;
    for (;;) {
        int c = buf->sbumpc();
        if (c == std::streambuf::traits_type::eof()) {
            in.setstate(std::ios::eofbit);
            return any;
        }
        any = true;
        if (c == '\n') return true;
        if (line->size() == kMaxLineBytes) {
            *tooLong = true;
            return false;
        }
        line->push_back(static_cast<char>(c));
    }
}

}  // namespace sim
}  // namespace tvout
