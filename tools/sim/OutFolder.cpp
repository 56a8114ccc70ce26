/*
 * Opens the output folder once and reaches what lies under it relative to that descriptor, one
 * folder at a time. open() has to come first: without it create and lock fail with a reason, and
 * removeFiles does nothing. create hands a File its own descriptors for the folder and the partial
 * file; write and writeAt fill it, and then keep renames it into place or drop deletes it. The
 * first failed write is remembered in mFailure, which blocks later writes and makes keep fail too.
 */
#include "OutFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "host/System.h"

namespace tvout {
namespace sim {

namespace fs = std::filesystem;

namespace {

// Splits at "/" and drops empty and "." parts, so "a//./b/" gives "a" and "b". A ".." comes
// through unchanged.
std::vector<std::string> partsOf(const std::string& name) {
    std::vector<std::string> parts;
    for (size_t at = 0; at <= name.size();) {
        size_t end = name.find('/', at);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(at, end - at);
        if (!part.empty() && part != ".") parts.push_back(part);
        // When the last part ends at name.size(), this steps one past it and ends the loop.
        at = end + 1;
    }
    return parts;
}

// The folder `part` in `dir`, made when missing and opened without following a
// link; -1 with the reason.
int openFolder(int dir, const std::string& part, std::string* why) {
    // Making the folder first and accepting EEXIST also covers another process making it at the
    // same moment. EEXIST does not say what is there; the openat below finds out.
    if (::mkdirat(dir, part.c_str(), 0777) != 0 && errno != EEXIST) {
        *why = "cannot make the folder " + part + ": " + std::strerror(errno);
        return -1;
    }
    int fd = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    // With O_NOFOLLOW and O_DIRECTORY together a link may be reported by either error, and a plain
    // file by ENOTDIR, so a look at the entry itself picks the message.
    if (errno == ELOOP || errno == ENOTDIR) {
        struct stat st;
        bool link =
            ::fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        *why = part + (link ? " is a link; a file goes into --out and nowhere else"
                            : " is in the way: not a folder");
    } else {
        *why = "cannot open the folder " + part + ": " + std::strerror(errno);
    }
    return -1;
}

}  // namespace

OutFolder::~OutFolder() {
    if (mFd >= 0) ::close(mFd);
}

bool OutFolder::open(const std::string& path, std::string* error) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) {
        // The usual mistake: a file where the folder, or one on the way, would be.
        fs::path file;
        // Walks from the full path up to its root, where a path is its own parent, or to the empty
        // path for a relative one. For "a/b/c" with a file at "a/b", it is "a/b" that gets named.
        for (fs::path at = fs::path(path); !at.empty() && at != at.parent_path();
             at = at.parent_path()) {
            // A separate code, because ec still holds the reason for the message below.
            std::error_code statError;
            fs::file_status st = fs::status(at, statError);
            if (fs::exists(st) && !fs::is_directory(st)) file = at;
        }
        if (!file.empty()) {
            *error = "--out " + path + ": " + file.string() +
                     " is a file, not a folder; name a folder (it is made when missing)";
            return false;
        }
        *error = "cannot make the output folder " + path + ": " + ec.message();
        return false;
    }
    // A second open() lets go of the folder opened before.
    if (mFd >= 0) ::close(mFd);
    mFd = host::keepDescriptorAside(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (mFd < 0) {
        *error = "cannot open the output folder " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// The caller owns the descriptor returned and must close it or pass it on.
int OutFolder::openFolders(const std::vector<std::string>& parts, size_t count,
                           std::string* why) const {
    // Works on a duplicate so that the loop can close each folder it leaves without closing mFd.
    // With a count of 0 the duplicate itself is the result.
    int dir = ::fcntl(mFd, F_DUPFD_CLOEXEC, 0);
    if (dir < 0) {
        *why = std::strerror(errno);
        return -1;
    }
    for (size_t i = 0; i < count; ++i) {
        int next = openFolder(dir, parts[i], why);
        ::close(dir);
        // The parent is closed whether or not the next folder opened, so a failure leaves nothing
        // open.
        dir = next;
        if (next < 0) return -1;
    }
    return dir;
}

// Whatever the Lock held before is released first, even when the new lock then fails.
bool OutFolder::lock(const std::string& folder, const std::string& name, Lock* lock, bool* busy,
                     std::string* why) const {
    lock->release();
    *busy = false;
    if (mFd < 0) {
        *why = "the output folder is not open";
        return false;
    }
    const std::vector<std::string> parts = partsOf(folder);
    int dir = openFolders(parts, parts.size(), why);
    if (dir < 0) return false;
    int fd =
        ::openat(dir, name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    // Saved because the close that follows may change errno.
    const int openError = errno;
    ::close(dir);
    if (fd < 0) {
        *why = "cannot open " + name + ": " + std::strerror(openError);
        return false;
    }
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK. That case sets *busy, so
    // the caller can tell it from a real error.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *busy = errno == EWOULDBLOCK;
        *why = *busy ? std::string("another run holds it")
                     : "cannot lock " + name + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    lock->mFd = host::keepDescriptorAside(fd);
    return true;
}

// Closing the descriptor gives up the flock. Setting -1 makes a second call harmless, as when the
// destructor follows an explicit release.
void OutFolder::Lock::release() {
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
}

// For "shots/tv.png" the folder "shots" is opened or made, and the data goes to a name like
// ".tv.png.partial-1" inside it. A File still in use is dropped first, partial file included.
bool OutFolder::create(const std::string& name, File* file, std::string* why) const {
    file->drop();
    std::vector<std::string> parts = partsOf(name);
    if (mFd < 0 || parts.empty()) {
        *why = mFd < 0 ? "the output folder is not open" : "the name is empty";
        return false;
    }
    int dir = openFolders(parts, parts.size() - 1, why);
    if (dir < 0) return false;
    // The partial file is new (O_EXCL, no link followed); a name left by a run
    // that died is passed over.
    static unsigned serial = 0;
    const std::string& leaf = parts.back();
    // The serial goes on counting across calls, so each attempt tries a new name. Only EEXIST
    // leads to another attempt; other errors end the loop with errno intact for the message.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Named after the file, as far as the folder's names go: a leaf near the
        // limit of a name gets a shorter partial one.
        std::string partial = "." + leaf.substr(0, 200) + ".partial-" + std::to_string(++serial);
        int fd = ::openat(dir, partial.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;
        // The File owns both descriptors from here, so this path does not close dir as the failing
        // one does.
        file->mDir = host::keepDescriptorAside(dir);
        file->mFd = host::keepDescriptorAside(fd);
        file->mPartial = partial;
        file->mName = leaf;
        file->mFailure.clear();
        return true;
    }
    *why = std::string("cannot make a new file beside it: ") + std::strerror(errno);
    ::close(dir);
    return false;
}

// Opens the folders without making them, unlike openFolders, so a missing folder simply ends the
// call.
void OutFolder::removeFiles(const std::string& folder,
                            const std::vector<std::string>& names) const {
    if (mFd < 0) return;
    int dir = ::fcntl(mFd, F_DUPFD_CLOEXEC, 0);
    for (const std::string& part : partsOf(folder)) {
        if (dir < 0) return;
        int next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        dir = next;
    }
    if (dir < 0) return;
    // Flag 0 makes unlinkat refuse a folder. The results are ignored, since a name that is not
    // there needs no removal.
    for (const std::string& name : names) ::unlinkat(dir, name.c_str(), 0);
    ::close(dir);
}

// On a failed write the local File goes out of scope unkept, and its destructor removes the
// partial file.
bool OutFolder::write(const std::string& name, const void* bytes, size_t size,
                      std::string* why) const {
    File file;
    if (!create(name, &file, why)) return false;
    if (!file.write(bytes, size)) {
        *why = file.failure();
        return false;
    }
    return file.keep(why);
}

OutFolder::File::~File() { drop(); }

// The members start out closed and empty, so the assignment has a valid object to work on.
OutFolder::File::File(File&& other) noexcept { *this = std::move(other); }

OutFolder::File& OutFolder::File::operator=(File&& other) noexcept {
    if (this != &other) {
        // After drop() both descriptors are -1, and the swaps hand those to the other File, whose
        // destructor then has nothing to close or delete.
        drop();
        std::swap(mDir, other.mDir);
        std::swap(mFd, other.mFd);
        mPartial.swap(other.mPartial);
        mName.swap(other.mName);
        mFailure.swap(other.mFailure);
    }
    return *this;
}

bool OutFolder::File::write(const void* bytes, size_t size) {
    if (mFd < 0 || !mFailure.empty()) return false;
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        // A write may take only part of the bytes, so the loop goes on with the rest. A result of
        // 0 is treated as EIO, or the loop could run forever.
        ssize_t n = ::write(mFd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            mFailure = std::strerror(n < 0 ? errno : EIO);
            return false;
        }
        at += n;
        size -= size_t(n);
    }
    return true;
}

// pwrite does not move the file position, so a later write() carries on where the last one ended.
bool OutFolder::File::writeAt(size_t offset, const void* bytes, size_t size) {
    if (mFd < 0 || !mFailure.empty()) return false;
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        ssize_t n = ::pwrite(mFd, at, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            mFailure = std::strerror(n < 0 ? errno : EIO);
            return false;
        }
        at += n;
        offset += size_t(n);
        size -= size_t(n);
    }
    return true;
}

// Ends the File either way: on success the partial file has its final name, on failure it is
// deleted.
bool OutFolder::File::keep(std::string* why) {
    if (mFd < 0) {
        *why = "the file is not open";
        return false;
    }
    bool ok = mFailure.empty();
    // Closed before the rename because close can still report a write error, and such a file must
    // not replace the old one. An earlier failure keeps its own message.
    if (::close(mFd) != 0 && ok) {
        mFailure = std::strerror(errno);
        ok = false;
    }
    mFd = -1;
    // A rename replaces whatever is at the name, a link itself rather than what
    // it points at; a folder there is refused.
    if (ok && ::renameat(mDir, mPartial.c_str(), mDir, mName.c_str()) != 0) {
        mFailure = errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST
                       ? std::string("a folder is in the way")
                       : std::string(std::strerror(errno));
        ok = false;
    }
    // Deleting the partial file needs mDir, so that descriptor is closed last.
    if (!ok) {
        *why = mFailure;
        ::unlinkat(mDir, mPartial.c_str(), 0);
    }
    ::close(mDir);
    mDir = -1;
    return ok;
}

// An open mFd means a partial file is still there to delete. keep() has set it to -1, so dropping
// a kept file removes nothing.
void OutFolder::File::drop() {
    if (mFd >= 0) {
        ::close(mFd);
        ::unlinkat(mDir, mPartial.c_str(), 0);
        mFd = -1;
    }
    if (mDir >= 0) ::close(mDir);
    mDir = -1;
}

}  // namespace sim
}  // namespace tvout
