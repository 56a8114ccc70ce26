#include "StatementArgs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "Escape.h"

namespace tvout {
namespace sim {

namespace fs = std::filesystem;
using Kind = Arg::Kind;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string plural(size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string literal(const Arg& a) {
    switch (a.kind) {
        case Arg::Kind::Int:
            return std::to_string(a.number);
        case Arg::Kind::Bool:
            return a.flag ? "true" : "false";
        case Arg::Kind::String:
            return cLiteral(a.text);
        case Arg::Kind::Null:
            return "null";
        case Arg::Kind::Word:
            return a.text;
    }
    return "?";
}

bool wantCount(const Statement& s, size_t min, size_t max, const char* usage, std::string* error) {
    if (s.args.size() >= min && s.args.size() <= max) return true;
    *error = "usage: " + std::string(usage);
    return false;
}

bool wantInt(const Statement& s, size_t i, int* value, std::string* error) {
    if (s.args[i].kind != Arg::Kind::Int) {
        *error = s.name + ": argument " + std::to_string(i + 1) + " must be an integer, not " +
                 s.args[i].source;
        return false;
    }
    *value = s.args[i].number;
    return true;
}

bool wantName(const Statement& s, size_t i, std::string* value, std::string* error) {
    const Arg& a = s.args[i];
    if ((a.kind != Arg::Kind::Word && a.kind != Arg::Kind::String) || a.text.empty()) {
        *error = s.name + ": argument " + std::to_string(i + 1) + " must be a path or name, not " +
                 (a.source.empty() ? std::string("\"\"") : a.source);
        return false;
    }
    *value = a.text;
    return true;
}

bool wantDevicePath(const Statement& s, size_t i, host::PathUse use, std::string* hostPath,
                    std::string* error) {
    std::string path, why;
    if (!wantName(s, i, &path, error)) return false;
    if (host::mapDevicePath(path, use, hostPath, &why)) return true;
    *error = s.name + ": device path " + cLiteral(path) + " " + why;
    return false;
}

namespace {

// A descriptor closed on every way out.
class Fd {
public:
    explicit Fd(int fd) : mFd(fd) {}
    ~Fd() {
        if (mFd >= 0) ::close(mFd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return mFd; }
    int release() {
        int fd = mFd;
        mFd = -1;
        return fd;
    }

private:
    int mFd;
};

// Why a file is not one to read or write whole; "" for a regular file.
std::string notRegular(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file (a FIFO, a device or a socket)";
    return "";
}

}  // namespace

int openRegularFile(const std::string& path, size_t maxBytes, std::string* why) {
    // O_NONBLOCK: the open of a FIFO must not wait for a writer.
    Fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        *why = std::strerror(errno);
        return -1;
    }
    *why = notRegular(file.get());
    struct stat st;
    if (why->empty() && ::fstat(file.get(), &st) == 0 && uint64_t(st.st_size) > maxBytes)
        *why = std::string("it is larger than ") + kMaxReadText;
    return why->empty() ? file.release() : -1;
}

bool readRegularFile(const std::string& path, size_t maxBytes, std::string* bytes,
                     std::string* why) {
    Fd file(openRegularFile(path, maxBytes, why));
    if (file.get() < 0) return false;
    bytes->clear();
    char block[1 << 16];
    for (;;) {
        ssize_t n = ::read(file.get(), block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = std::strerror(errno);
            return false;
        }
        if (n == 0) return true;
        // A file that grows while it is read stops at the bound all the same.
        if (bytes->size() + size_t(n) > maxBytes) {
            *why = std::string("it is larger than ") + kMaxReadText;
            return false;
        }
        bytes->append(block, size_t(n));
    }
}

bool writeBytes(const std::string& path, const std::string& shown, const std::string& bytes,
                std::string* error) {
    if (!makeParent(path, error)) return false;
    const std::string failed = "cannot write " + cLiteral(shown) + ": ";
    Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666));
    if (file.get() < 0) {
        *error = failed + std::strerror(errno);
        return false;
    }
    std::string why = notRegular(file.get());
    for (size_t done = 0; why.empty() && done < bytes.size();) {
        ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) why = std::strerror(n < 0 ? errno : EIO);
        if (n > 0) done += size_t(n);
    }
    if (why.empty() && ::close(file.release()) != 0) why = std::strerror(errno);
    if (!why.empty()) {
        *error = failed + why;
        return false;
    }
    return true;
}

bool makeParent(const std::string& path, std::string* error) {
    fs::path parent = fs::path(path).parent_path();
    if (parent.empty()) return true;
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) {
        *error = "cannot make the folder " + parent.string() + ": " + ec.message();
        return false;
    }
    return true;
}

bool endsInPng(const std::string& name) {
    const std::string kSuffix = ".png";
    return name.size() >= kSuffix.size() &&
           name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

bool hasPngName(const std::string& name) {
    const size_t slash = name.rfind('/');
    const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    return leaf.size() > 4 && endsInPng(leaf);
}

}  // namespace sim
}  // namespace tvout
