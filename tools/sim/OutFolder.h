#pragma once

// The folder the simulator writes into (--out), held open by a descriptor so
// that every file it makes lands inside it: each folder on the way is opened
// without following a link, and each file is written to a new file beside its
// name and renamed over it, so a link, a FIFO or a device put where a picture
// or the report goes is replaced, never written through. The folder owns its
// descriptor; a File owns its partial file until it is kept or dropped.

#include <string>
#include <vector>

namespace tvout {
namespace sim {

class OutFolder {
public:
    OutFolder() = default;
    ~OutFolder();
    OutFolder(const OutFolder&) = delete;
    OutFolder& operator=(const OutFolder&) = delete;

    // Makes the folder when it is missing (links the user named on the way to
    // it are followed: that is where it says) and opens it.
    bool open(const std::string& path, std::string* error);

    // A file being written at a relative name under the folder; the folders
    // in the name are made. Nothing is seen under the name until keep().
    class File {
    public:
        File() = default;
        ~File();
        File(File&& other) noexcept;
        File& operator=(File&& other) noexcept;
        File(const File&) = delete;
        File& operator=(const File&) = delete;

        bool isOpen() const { return mFd >= 0; }
        bool write(const void* bytes, size_t size);
        // Over bytes already written, at `offset` from the start.
        bool writeAt(size_t offset, const void* bytes, size_t size);
        // Renames the written file over the name; false with the reason.
        bool keep(std::string* why);
        void drop();
        // Why the last write failed; "" when none did.
        const std::string& failure() const { return mFailure; }

    private:
        friend class OutFolder;
        int mDir = -1;  // the folder the file lies in
        int mFd = -1;
        std::string mPartial, mName, mFailure;
    };

    // A lock on the folder `folder` under it (made when missing), held until the
    // object goes: an exclusive flock of the file `name` in it, taken without
    // waiting. The file is left in place, since removing it would let a third
    // taker lock a new file while the second still holds the old one.
    class Lock {
    public:
        Lock() = default;
        ~Lock() { release(); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        bool held() const { return mFd >= 0; }
        void release();

    private:
        friend class OutFolder;
        int mFd = -1;
    };
    // False with the reason; *busy when another process holds the lock.
    bool lock(const std::string& folder, const std::string& name, Lock* lock, bool* busy,
              std::string* why) const;

    // Starts a file at `name` (relative, no ".." part: the caller checks);
    // false with the reason, e.g. a link in the way of one of its folders.
    bool create(const std::string& name, File* file, std::string* why) const;
    // Removes the files (or links) `names` in the folder `folder` under it, if
    // they are there; a folder by such a name is left, and so is a folder
    // reached through a link.
    void removeFiles(const std::string& folder, const std::vector<std::string>& names) const;
    // The whole file at once.
    bool write(const std::string& name, const void* bytes, size_t size, std::string* why) const;

private:
    // The folder of the first `count` parts under this one, each made when
    // missing and opened without following a link; -1 with the reason.
    int openFolders(const std::vector<std::string>& parts, size_t count, std::string* why) const;
    int mFd = -1;
};

}  // namespace sim
}  // namespace tvout
