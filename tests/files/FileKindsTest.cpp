// What lies at a file's path, as each of the three file operations meets it: the
// message store, the reader and the value writer, over one table of real folders
// (modes, owners, links, a folder, a FIFO, a device). Each row says where the
// written bytes land, or that the operation refuses with its can't-open line; a
// refusal leaves every entry under the sandbox exactly as it was, and a store or
// a write changes nothing but the file it lands in.

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "ParamName.h"
#include "PlatformTest.h"

namespace tvout {
namespace test {
namespace {

namespace fs = std::filesystem;

const char kMessagePath[] = "/data/log/TvoutString.txt";
const char kStored[] = "New message";
const int kLockValue = 7;  // written as "7"
const uid_t kPlainUser = 65534;
const uid_t kServiceUser = 4321;

// One entry under the sandbox, as lstat and its bytes show it.
struct Entry {
    mode_t mode = 0;  // type and permission bits
    uid_t uid = 0;
    gid_t gid = 0;
    ino_t inode = 0;
    std::string bytes;  // a file's bytes, or a link's text
    bool operator==(const Entry& o) const {
        return mode == o.mode && uid == o.uid && gid == o.gid && inode == o.inode &&
               bytes == o.bytes;
    }
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << std::oct << e.mode << std::dec << " " << e.uid << ":" << e.gid << " #" << e.inode
               << " \"" << e.bytes << "\"";
}

using Snapshot = std::map<std::string, Entry>;

// Where the operations run: a sandbox root beside a folder outside it, so that a
// link naming a desktop path has a desktop file there, which a device does not.
class FileKindsTest : public TvoutTest {
protected:
    void SetUp() override {
        mRoot = sandbox() + "/root";
        mOutside = sandbox() + "/outside";
        fs::create_directories(mRoot + "/data/log");
        fs::create_directories(mOutside);
        host::setSandboxRoot(mRoot);
    }

public:
    std::string at(const std::string& devicePath) const { return mRoot + devicePath; }
    std::string outside(const std::string& name) const { return mOutside + "/" + name; }
    void put(const std::string& devicePath, const std::string& bytes, mode_t mode) const {
        fs::create_directories(fs::path(at(devicePath)).parent_path());
        int fd = ::open(at(devicePath).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0) << devicePath;
        ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::write(fd, bytes.data(), bytes.size()));
        ::close(fd);
        ASSERT_EQ(0, ::chmod(at(devicePath).c_str(), mode));
    }
    void link(const std::string& devicePath, const std::string& text) const {
        fs::create_directories(fs::path(at(devicePath)).parent_path());
        ASSERT_EQ(0, ::symlink(text.c_str(), at(devicePath).c_str())) << devicePath;
    }

protected:
    // Every entry under the test's folder, inside the sandbox and outside it.
    Snapshot snapshot() const {
        Snapshot all;
        for (auto it = fs::recursive_directory_iterator(sandbox());
             it != fs::recursive_directory_iterator(); ++it) {
            const std::string path = it->path().string();
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0) continue;
            Entry e{st.st_mode, st.st_uid, st.st_gid, st.st_ino, ""};
            if (S_ISREG(st.st_mode)) {
                e.bytes = fileBytes(path);
            } else if (S_ISLNK(st.st_mode)) {
                char text[4096];
                ssize_t n = ::readlink(path.c_str(), text, sizeof text);
                e.bytes.assign(text, n > 0 ? static_cast<size_t>(n) : 0);
            }
            all[path.substr(sandbox().size())] = e;
        }
        return all;
    }
    static std::string fileBytes(const std::string& path) {
        std::string bytes;
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) return bytes;
        char chunk[4096];
        for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, n);
        ::close(fd);
        return bytes;
    }

    std::string mRoot, mOutside;
};

// Who runs the operation: anyone; only root (owners it may give, files it may
// write whatever their mode); a plain user, dropped to from root in a child.
enum class Who { Anyone, Root, PlainUser };

// Where an operation's bytes land, as a device path; kRefused for the can't-open
// line with nothing changed, kDevice for a write a device takes.
const char kRefused[] = "";
const char kDevice[] = "(device)";

struct FileCase {
    const char* name;
    void (*arrange)(const FileKindsTest&);
    Who who;
    const char* stored;  // where TvoutSetDefaultString's text lands
    const char* read;    // the text ReadFromFile gives, or nullptr for the can't-open line
    const char* locked;  // where TvoutSetGpuLock's character lands
};

const FileCase kCases[] = {
    {"privateFile", [](const FileKindsTest& t) { t.put(kMessagePath, "Earlier", 0600); },
     Who::Anyone, kMessagePath, "Earlier", kMessagePath},
    {"relativeLink",
     [](const FileKindsTest& t) {
         t.put("/data/other/msg.txt", "Earlier", 0640);
         t.link(kMessagePath, "../other/msg.txt");
     },
     Who::Anyone, "/data/other/msg.txt", "Earlier", "/data/other/msg.txt"},
    // An absolute link (a device path), then a relative link with "..".
    {"chainOfLinks",
     [](const FileKindsTest& t) {
         t.put("/data/other/msg.txt", "Earlier", 0644);
         t.link(kMessagePath, "/data/log/hop");
         t.link("/data/log/hop", "../other/./msg.txt");
     },
     Who::Anyone, "/data/other/msg.txt", "Earlier", "/data/other/msg.txt"},
    {"danglingLink",
     [](const FileKindsTest& t) {
         fs::create_directories(t.at("/data/other"));
         t.link(kMessagePath, "../other/new.txt");
     },
     Who::Anyone, "/data/other/new.txt", nullptr, "/data/other/new.txt"},
    {"danglingLinkIntoAMissingFolder",
     [](const FileKindsTest& t) { t.link(kMessagePath, "../missing/new.txt"); }, Who::Anyone,
     kRefused, nullptr, kRefused},
    // The desktop's path names the same path on the device, where nothing is:
    // neither read nor written.
    {"linkToADesktopPath",
     [](const FileKindsTest& t) {
         std::FILE* f = std::fopen(t.outside("msg.txt").c_str(), "w");
         std::fputs("Outside", f);
         std::fclose(f);
         t.link(kMessagePath, t.outside("msg.txt"));
     },
     Who::Anyone, kRefused, nullptr, kRefused},
    // Relative, climbing from /data/log past the root, which stays the root:
    // /outside is missing on the device.
    {"danglingLinkPastTheRoot",
     [](const FileKindsTest& t) { t.link(kMessagePath, "../../../outside/new.txt"); }, Who::Anyone,
     kRefused, nullptr, kRefused},
    {"linkLoop", [](const FileKindsTest& t) { t.link(kMessagePath, "TvoutString.txt"); },
     Who::Anyone, kRefused, nullptr, kRefused},
    {"linkToAFolder",
     [](const FileKindsTest& t) {
         fs::create_directories(t.at("/data/other"));
         t.link(kMessagePath, "../other");
     },
     Who::Anyone, kRefused, nullptr, kRefused},
    // The folder takes new files; the file itself does not take writes.
    {"readOnlyFileAsAPlainUser",
     [](const FileKindsTest& t) {
         t.put(kMessagePath, "Earlier", 0444);
         if (::geteuid() == 0) {
             ASSERT_EQ(0, ::chown(t.at(kMessagePath).c_str(), kPlainUser, -1));
         }
     },
     Who::PlainUser, kRefused, "Earlier", kRefused},
    {"readOnlyFileAsRoot", [](const FileKindsTest& t) { t.put(kMessagePath, "Earlier", 0444); },
     Who::Root, kMessagePath, "Earlier", kMessagePath},
    {"serviceOwnedFileAsRoot",
     [](const FileKindsTest& t) {
         t.put(kMessagePath, "Earlier", 0640);
         ASSERT_EQ(0, ::chown(t.at(kMessagePath).c_str(), kServiceUser, kServiceUser));
     },
     Who::Root, kMessagePath, "Earlier", kMessagePath},
    {"folder",
     [](const FileKindsTest& t) { t.put(std::string(kMessagePath) + "/inside", "Earlier", 0644); },
     Who::Anyone, kRefused, nullptr, kRefused},
    // No reader and no writer: an open that waited would never return.
    {"fifo",
     [](const FileKindsTest& t) { ASSERT_EQ(0, ::mkfifo(t.at(kMessagePath).c_str(), 0666)); },
     Who::Anyone, kRefused, nullptr, kRefused},
    {"device", [](const FileKindsTest&) { host::mapPath(kMessagePath, "/dev/zero"); }, Who::Anyone,
     kRefused, nullptr, kDevice},
};

enum class Operation { Store, Read, Lock };

const char* operationName(Operation op) {
    return op == Operation::Store ? "store" : op == Operation::Read ? "read" : "lock";
}

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }
void PrintTo(Operation op, std::ostream* out) { *out << operationName(op); }

// What one operation gave: its result, its log lines, and the text it read.
struct Ran {
    bool skipped = false;
    int result = -1;
    std::vector<std::string> logs;
    std::string text;
};

Ran runOperation(android::TvoutInterface& tvout, Operation op) {
    host::journal().clear();
    Ran ran;
    char buffer[256] = {};
    if (op == Operation::Store) ran.result = tvout.TvoutSetDefaultString(kStored);
    if (op == Operation::Read) ran.result = tvout.ReadFromFile(kMessagePath, buffer, sizeof buffer);
    if (op == Operation::Lock) ran.result = tvout.TvoutSetGpuLock(kMessagePath, kLockValue);
    ran.text = buffer;
    ran.logs = host::journal().logMessages();
    return ran;
}

// Runs the operation as a plain user: in a child that drops root for good, its
// result and log lines sent back through a pipe, one per line.
Ran runAsPlainUser(android::TvoutInterface& tvout, Operation op) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return Ran{};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string out;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kPlainUser) != 0 ||
            ::setuid(kPlainUser) != 0) {
            out = "skip\n";
        } else {
            Ran ran = runOperation(tvout, op);
            out = std::to_string(ran.result) + "\n" + ran.text + "\n";
            for (const std::string& line : ran.logs) out += line + "\n";
        }
        (void)!::write(pipeFds[1], out.data(), out.size());
        _exit(0);
    }
    ::close(pipeFds[1]);
    std::string in;
    char chunk[512];
    for (ssize_t n; (n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;) in.append(chunk, n);
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = in.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(in.substr(at, end - at));
    Ran ran;
    if (lines.empty() || lines[0] == "skip") {
        ran.skipped = true;
        return ran;
    }
    ran.result = std::stoi(lines[0]);
    if (lines.size() > 1) ran.text = lines[1];
    ran.logs.assign(lines.begin() + std::min<size_t>(2, lines.size()), lines.end());
    return ran;
}

class FileKindsCaseTest : public FileKindsTest,
                          public ::testing::WithParamInterface<std::tuple<FileCase, Operation>> {};

TEST_P(FileKindsCaseTest, LandsInTheFileAnOpenWouldWriteOrRefuses) {
    const FileCase& c = std::get<0>(GetParam());
    const Operation op = std::get<1>(GetParam());
    const bool root = ::geteuid() == 0;
    if (c.who == Who::Root && !root) GTEST_SKIP() << "giving owners and writing 0444 need root";
    c.arrange(*this);
    if (HasFatalFailure()) return;
    const bool dropToPlainUser = c.who == Who::PlainUser && root;
    if (dropToPlainUser) {
        // The plain user must reach the folder, and may make files in it.
        for (const std::string& folder : {sandbox(), mRoot, at("/data")})
            ASSERT_EQ(0, ::chmod(folder.c_str(), 0755));
        ASSERT_EQ(0, ::chmod(at("/data/log").c_str(), 0777));
    }
    const Snapshot before = snapshot();
    const mode_t mask = ::umask(0);
    ::umask(mask);

    const Ran ran = dropToPlainUser ? runAsPlainUser(tvout, op) : runOperation(tvout, op);

    if (ran.skipped) GTEST_SKIP() << "this process may not drop to a plain user";
    const char* lands = op == Operation::Store ? c.stored : op == Operation::Lock ? c.locked : "";
    const bool refused = op == Operation::Read ? c.read == nullptr : lands == kRefused;
    EXPECT_EQ(refused ? 0 : 1, ran.result);

    std::vector<std::string> logs;
    if (op == Operation::Store) logs.push_back(std::string("TvoutSetDefaultString = ") + kStored);
    if (refused && op == Operation::Store)
        logs.push_back("TvoutSetDefaultString can't open DEFAULT_STRING_PATH file");
    if (refused && op == Operation::Read)
        logs.push_back(std::string("Can't open ") + kMessagePath + " file. fd : -1");
    if (refused && op == Operation::Lock)
        logs.push_back(std::string("Can't open file : ") + kMessagePath);
    EXPECT_EQ(logs, ran.logs);
    if (op == Operation::Read) {
        EXPECT_EQ(c.read ? c.read : "", ran.text);
    }
    EXPECT_EQ(0, host::openDescriptors());
    EXPECT_EQ(0, host::openStreams());

    // Nothing changes but the file the bytes land in.
    Snapshot expected = before;
    const Snapshot after = snapshot();
    if (!refused && op != Operation::Read && lands != kDevice) {
        const std::string key = "/root" + std::string(lands);
        const auto old = before.find(key);
        const auto now = after.find(key);
        ASSERT_NE(after.end(), now) << lands;
        Entry& e = expected[key];
        if (old == before.end()) {
            // New, as the open's O_CREAT makes it: the mode less the umask, ours.
            e.mode = S_IFREG | ((op == Operation::Store ? 0644 : 0666) & ~mask);
            e.uid = ::geteuid();
            e.gid = ::getegid();
            e.inode = now->second.inode;
        }
        e.bytes = op == Operation::Store ? kStored : std::to_string(kLockValue);
        // The store replaces the file beside itself; the writer writes it in place.
        if (op == Operation::Store && old != before.end()) {
            EXPECT_NE(old->second.inode, now->second.inode);
        }
        if (op == Operation::Store) {
            e.inode = now->second.inode;
            const std::string beside = std::string(lands) + "." + std::to_string(::getpid());
            EXPECT_THAT(
                host::journal().sysCalls(),
                ::testing::Contains("rename(\"" + beside + ".0.tmp\", \"" + lands + "\") = 0"));
        }
    }
    EXPECT_EQ(expected, after);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileKindsCaseTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Operation::Store, Operation::Read,
                                                              Operation::Lock)),
                         ParamName());

}  // namespace
}  // namespace test
}  // namespace tvout
