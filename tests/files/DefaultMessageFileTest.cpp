// The default message file: storing it through a temporary file, and reading small
// files back as text.

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "PlatformTest.h"

namespace tvout {
namespace test {
namespace {

using host::FaultMode;
using host::FaultPoint;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace fs = std::filesystem;

const char kMessagePath[] = "/data/log/TvoutString.txt";

class DefaultStringTest : public TvoutTest {
protected:
    // Every name in "/data/log", so that a temporary file left behind shows.
    std::vector<std::string> logFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(sandboxPath("/data/log")))
            names.push_back(entry.path().filename().string());
        return names;
    }
    mode_t modeOf(const std::string& devicePath) const {
        struct stat st {};
        if (::stat(sandboxPath(devicePath).c_str(), &st) != 0) return 0;
        return st.st_mode & 07777;
    }
};

TEST_F(DefaultStringTest, StoresExactlyTheTextsBytesAndLogsItFirst) {
    EXPECT_EQ(1, tvout.TvoutSetDefaultString("Hello"));

    EXPECT_EQ("Hello", readDeviceFile(kMessagePath));
    EXPECT_THAT(logFolder(), ElementsAre("TvoutString.txt"));
    EXPECT_THAT(journal().logLines(), ElementsAre("I/Tvout: TvoutSetDefaultString = Hello"));
    EXPECT_EQ(0, host::openDescriptors());
}

TEST_F(DefaultStringTest, ReplacesTheWholeEarlierMessage) {
    ASSERT_EQ(1, tvout.TvoutSetDefaultString("A much longer earlier message"));
    EXPECT_EQ(1, tvout.TvoutSetDefaultString("Hi"));
    EXPECT_EQ("Hi", readDeviceFile(kMessagePath));

    EXPECT_EQ(1, tvout.TvoutSetDefaultString(""));
    EXPECT_TRUE(deviceFileExists(kMessagePath));
    EXPECT_EQ("", readDeviceFile(kMessagePath));
}

TEST_F(DefaultStringTest, NewFileModeIs0644ReducedByTheUmask) {
    struct Case {
        mode_t umask;
        mode_t mode;
    };
    for (const Case& c : {Case{022, 0644}, Case{077, 0600}, Case{0, 0644}, Case{0266, 0400}}) {
        SCOPED_TRACE(c.umask);
        fs::remove(sandboxPath(kMessagePath));
        mode_t old = ::umask(c.umask);
        int result = tvout.TvoutSetDefaultString("mode");
        ::umask(old);
        ASSERT_EQ(1, result);
        EXPECT_EQ(c.mode, modeOf(kMessagePath));
    }
}

TEST_F(DefaultStringTest, StoresLongAndInvalidUtf8TextsUnchanged) {
    std::string big(1 << 20, 'x');
    for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + i % 26);
    EXPECT_EQ(1, tvout.TvoutSetDefaultString(big.c_str()));
    EXPECT_EQ(big, readDeviceFile(kMessagePath));

    const char invalid[] = "\xff\xfe\xc3(\xe2\x82 \xf0\x9f\x98";
    EXPECT_EQ(1, tvout.TvoutSetDefaultString(invalid));
    EXPECT_EQ(invalid, readDeviceFile(kMessagePath));
}

TEST_F(DefaultStringTest, NullTextIsRefusedBeforeAnything) {
    writeDeviceFile(kMessagePath, "Earlier");
    journal().clear();

    EXPECT_EQ(0, tvout.TvoutSetDefaultString(nullptr));

    EXPECT_TRUE(journal().entries().empty());
    EXPECT_EQ("Earlier", readDeviceFile(kMessagePath));
}

// Every way the store can fail after the log line; each keeps the earlier message
// and leaves no temporary file behind.
struct StoreFault {
    const char* name;
    FaultPoint point;
    const char* errorLine;  // the line after the info line; a prefix for the fd lines
};

const StoreFault kStoreFaults[] = {
    {"create", FaultPoint::FileOpen, "TvoutSetDefaultString can't open DEFAULT_STRING_PATH file"},
    {"write", FaultPoint::FileWrite, "TvoutSetDefault write error, fd = "},
    {"sync", FaultPoint::FileSync, "TvoutSetDefault write error, fd = "},
    {"close", FaultPoint::FileClose, "TvoutSetDefault write error, fd = "},
    {"rename", FaultPoint::FileRename, "TvoutSetDefault write error, fd = "},
};

class DefaultStringFaultTest : public DefaultStringTest,
                               public ::testing::WithParamInterface<StoreFault> {};

TEST_P(DefaultStringFaultTest, FailedStoreKeepsTheEarlierMessage) {
    const StoreFault& f = GetParam();
    ASSERT_EQ(1, tvout.TvoutSetDefaultString("Earlier"));
    journal().clear();
    host::setFault(f.point, FaultMode::Always, kMessagePath);

    EXPECT_EQ(0, tvout.TvoutSetDefaultString("New message"));

    host::clearFaults();
    EXPECT_EQ("Earlier", readDeviceFile(kMessagePath));
    EXPECT_THAT(logFolder(), ElementsAre("TvoutString.txt"));
    EXPECT_EQ(0, host::openDescriptors());
    auto logs = journal().logLines();
    ASSERT_EQ(2u, logs.size());
    EXPECT_EQ("I/Tvout: TvoutSetDefaultString = New message", logs[0]);
    EXPECT_EQ(0u, logs[1].find(std::string("E/Tvout: ") + f.errorLine)) << logs[1];
}

INSTANTIATE_TEST_SUITE_P(Faults, DefaultStringFaultTest, ::testing::ValuesIn(kStoreFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// The failures after the temporary file exists all name its descriptor.
TEST_F(DefaultStringTest, WriteErrorLineNamesTheTemporaryFilesDescriptor) {
    for (FaultPoint point : {FaultPoint::FileWrite, FaultPoint::FileSync, FaultPoint::FileClose,
                             FaultPoint::FileRename}) {
        SCOPED_TRACE(host::faultPointName(point));
        journal().clear();
        host::setFault(point, FaultMode::Once, kMessagePath);

        EXPECT_EQ(0, tvout.TvoutSetDefaultString("New"));

        int fd = -1;
        for (const std::string& line : journal().sysCalls())
            if (line.rfind("open(\"/data/log/TvoutString.txt.", 0) == 0)
                fd = std::stoi(line.substr(line.rfind('=') + 1));
        ASSERT_GE(fd, 0);
        EXPECT_THAT(journal().logMessages(),
                    ElementsAre("TvoutSetDefaultString = New",
                                "TvoutSetDefault write error, fd = " + std::to_string(fd)));
        EXPECT_FALSE(deviceFileExists(kMessagePath));
        EXPECT_THAT(logFolder(), IsEmpty());
    }
}

TEST_F(DefaultStringTest, MissingFolderCannotBeOpened) {
    fs::remove_all(sandboxPath("/data/log"));

    EXPECT_EQ(0, tvout.TvoutSetDefaultString("Hello"));

    EXPECT_THAT(journal().logLines(),
                ElementsAre("I/Tvout: TvoutSetDefaultString = Hello",
                            "E/Tvout: TvoutSetDefaultString can't open DEFAULT_STRING_PATH file"));
}

// A store killed half way leaves its temporary file; the next store removes it,
// and keeps one of a process still running, whose store may be under way.
TEST_F(DefaultStringTest, TemporaryFilesOfEndedStoresAreRemovedByTheNext) {
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    ASSERT_EQ(dead, ::waitpid(dead, nullptr, 0));
    auto temporary = [](long pid, int attempt) {
        return std::string(kMessagePath) + "." + std::to_string(pid) + "." +
               std::to_string(attempt) + ".tmp";
    };
    const std::string ended[] = {temporary(dead, 0), temporary(::getpid(), 0),
                                 temporary(::getpid(), 7)};
    const std::string running = temporary(::getppid(), 0);
    const std::string notOurs[] = {std::string(kMessagePath) + ".1.x.tmp", "/data/log/other.tmp"};
    for (const std::string& path : ended) writeDeviceFile(path, "stale");
    writeDeviceFile(running, "in progress");
    for (const std::string& path : notOurs) writeDeviceFile(path, "not ours");

    EXPECT_EQ(1, tvout.TvoutSetDefaultString("Hello"));

    EXPECT_EQ("Hello", readDeviceFile(kMessagePath));
    for (const std::string& path : ended) EXPECT_FALSE(deviceFileExists(path)) << path;
    EXPECT_EQ("in progress", readDeviceFile(running));
    for (const std::string& path : notOurs) EXPECT_EQ("not ours", readDeviceFile(path));
}

// Where the folder refuses the temporary file but the message file takes writes,
// the store writes it in place, as stores always did, and says so.
TEST_F(DefaultStringTest, FolderRefusingTheTemporaryFileFallsBackToWritingInPlace) {
    ASSERT_EQ(1, tvout.TvoutSetDefaultString("Earlier"));
    host::setFault(FaultPoint::FileOpen, FaultMode::Always, std::string(kMessagePath) + ".");
    journal().clear();

    EXPECT_EQ(1, tvout.TvoutSetDefaultString("In place"));

    EXPECT_EQ("In place", readDeviceFile(kMessagePath));
    EXPECT_THAT(logFolder(), ElementsAre("TvoutString.txt"));
    EXPECT_THAT(journal().logLines(),
                ElementsAre("I/Tvout: TvoutSetDefaultString = In place",
                            "W/Tvout: TvoutSetDefaultString can't open DEFAULT_STRING_PATH file "
                            "beside it (Permission denied): written in place"));
    EXPECT_EQ(0, host::openDescriptors());
    // A shorter text leaves nothing of the longer one after it.
    EXPECT_EQ(1, tvout.TvoutSetDefaultString("Hi"));
    EXPECT_EQ("Hi", readDeviceFile(kMessagePath));

    // With no message file to write, the store fails as before.
    fs::remove(sandboxPath(kMessagePath));
    journal().clear();
    EXPECT_EQ(0, tvout.TvoutSetDefaultString("Nowhere"));
    EXPECT_FALSE(deviceFileExists(kMessagePath));
    EXPECT_THAT(journal().logMessages().back(),
                ::testing::StrEq("TvoutSetDefaultString can't open DEFAULT_STRING_PATH file"));
}

// A message file whose name leaves no room for the new file's longer one beside
// it is written in place, through the link that leads to it.
TEST_F(DefaultStringTest, NameTooLongForTheNewFileIsStoredInPlace) {
    // Long enough that even the shortest new name (".1.0.tmp") goes past NAME_MAX.
    const std::string target = "/data/log/" + std::string(250, 'n');
    writeDeviceFile(target, "Earlier");
    ASSERT_EQ(0, ::symlink(target.c_str(), sandboxPath(kMessagePath).c_str()));
    journal().clear();

    EXPECT_EQ(1, tvout.TvoutSetDefaultString("New message"));

    EXPECT_EQ("New message", readDeviceFile(target));
    EXPECT_TRUE(fs::is_symlink(sandboxPath(kMessagePath)));
    EXPECT_EQ(2u, logFolder().size());
    EXPECT_THAT(journal().logMessages(),
                ElementsAre("TvoutSetDefaultString = New message",
                            "TvoutSetDefaultString can't open DEFAULT_STRING_PATH file beside it "
                            "(File name too long): written in place"));
    EXPECT_EQ(0, host::openDescriptors());
}

// In place, a failed write, sync or close puts the earlier message back and
// fails the store; the file is the same file throughout.
TEST_F(DefaultStringTest, FailedStoreInPlaceKeepsTheEarlierMessage) {
    struct Case {
        FaultPoint point;
        FaultMode mode;
        const char* text;
        const char* lastLine;
    };
    const char kBack[] = "TvoutSetDefaultString put the earlier DEFAULT_STRING_PATH file back";
    const char kNotBack[] =
        "TvoutSetDefaultString can't put the earlier DEFAULT_STRING_PATH file back";
    const Case cases[] = {
        {FaultPoint::FileWrite, FaultMode::Once, "New", kBack},
        {FaultPoint::FileSync, FaultMode::Once, "A new message longer than the earlier", kBack},
        // Every close fails, the first check's too; so does the one after the
        // earlier bytes are put back, and the line says so. (The host keeps the bytes
        // of a failed sync or close.)
        {FaultPoint::FileClose, FaultMode::Always, "New", kNotBack},
        {FaultPoint::FileSync, FaultMode::Always, "New", kNotBack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::faultPointName(c.point));
        writeDeviceFile(kMessagePath, "The earlier message");
        struct stat before {};
        ASSERT_EQ(0, ::stat(sandboxPath(kMessagePath).c_str(), &before));
        host::setFault(FaultPoint::FileOpen, FaultMode::Always, std::string(kMessagePath) + ".");
        host::setFault(c.point, c.mode, kMessagePath);
        journal().clear();

        EXPECT_EQ(0, tvout.TvoutSetDefaultString(c.text));

        host::clearFaults();
        struct stat after {};
        ASSERT_EQ(0, ::stat(sandboxPath(kMessagePath).c_str(), &after));
        EXPECT_EQ(before.st_ino, after.st_ino);
        EXPECT_EQ("The earlier message", readDeviceFile(kMessagePath));
        // The descriptor written through: the message file's, opened once its new
        // file beside it was refused.
        int fd = -1;
        bool refused = false;
        for (const std::string& line : journal().sysCalls()) {
            if (line.rfind("open(\"/data/log/TvoutString.txt.", 0) == 0) refused = true;
            if (refused && fd < 0 &&
                line.rfind("open(\"/data/log/TvoutString.txt\", O_RDWR|O_NONBLOCK) = ", 0) == 0)
                fd = std::stoi(line.substr(line.rfind('=') + 1));
        }
        EXPECT_THAT(
            journal().logMessages(),
            ElementsAre(std::string("TvoutSetDefaultString = ") + c.text,
                        "TvoutSetDefaultString can't open DEFAULT_STRING_PATH file "
                        "beside it (Permission denied): written in place",
                        "TvoutSetDefault write error, fd = " + std::to_string(fd), c.lastLine));
        EXPECT_THAT(logFolder(), ElementsAre("TvoutString.txt"));
        EXPECT_EQ(0, host::openDescriptors());
    }
}

// Two objects storing on two threads at once: every store succeeds, and a reader
// only ever finds one whole text. Each store's new file has a name of its own,
// and neither store's sweep removes the other's file under way.
TEST_F(DefaultStringTest, StoresOnTwoThreadsAtOnceAllSucceed) {
    const std::string texts[] = {std::string(300, 'A'), std::string(200, 'B')};
    ASSERT_EQ(1, tvout.TvoutSetDefaultString(texts[0].c_str()));
    std::atomic<int> failed{0}, torn{0};
    std::atomic<bool> storing{true};
    auto store = [&](const std::string& text) {
        android::TvoutInterface own;
        for (int i = 0; i < 400; ++i)
            if (own.TvoutSetDefaultString(text.c_str()) != 1) ++failed;
    };
    std::thread reader([&] {
        while (storing) {
            const std::string now = readDeviceFile(kMessagePath);
            if (now != texts[0] && now != texts[1]) ++torn;
        }
    });
    std::thread a(store, texts[0]), b(store, texts[1]);
    a.join();
    b.join();
    storing = false;
    reader.join();

    EXPECT_EQ(0, failed.load());
    EXPECT_EQ(0, torn.load());
    EXPECT_THAT(logFolder(), ElementsAre("TvoutString.txt"));
    EXPECT_EQ(0, host::openDescriptors());
    std::vector<std::string> failures;
    for (const std::string& line : journal().logMessages())
        if (line.rfind("TvoutSetDefaultString = ", 0) != 0) failures.push_back(line);
    EXPECT_THAT(failures, IsEmpty());
}

// Two processes storing in place at once, released together: the file is locked
// for the whole store, so it always ends as one whole message, never the start of
// one over the other's length.
// A failed store in place puts the earlier message back only into the same file:
// where another process's store renamed its new file into place meanwhile (here,
// as the write error is logged), that newer message stands.
TEST_F(DefaultStringTest, FailedStoreInPlaceLeavesAFileAnotherStoreRenamedIntoPlace) {
    writeDeviceFile(kMessagePath, "The earlier message");
    const std::string other = sandboxPath("/data/log/other.txt");
    host::setFault(FaultPoint::FileOpen, FaultMode::Always, std::string(kMessagePath) + ".");
    host::setFault(FaultPoint::FileWrite, FaultMode::Once, kMessagePath);
    journal().setListener([&](const host::Entry& e) {
        if (e.channel != host::Channel::Log || e.message.find("TvoutSetDefault write error") != 0)
            return;
        std::ofstream(other) << "Another store's message";
        ::rename(other.c_str(), sandboxPath(kMessagePath).c_str());
    });
    journal().clear();

    EXPECT_EQ(0, tvout.TvoutSetDefaultString("New"));

    journal().setListener(nullptr);
    host::clearFaults();
    EXPECT_EQ("Another store's message", readDeviceFile(kMessagePath));
    EXPECT_THAT(journal().logMessages(),
                Contains("TvoutSetDefaultString leaves DEFAULT_STRING_PATH file as another store "
                         "replaced it"));
    EXPECT_EQ(0, host::openDescriptors());
}

TEST_F(DefaultStringTest, StoresInPlaceFromTwoProcessesLeaveOneWholeMessage) {
    const std::string file = sandboxPath(kMessagePath);
    writeDeviceFile(kMessagePath, "Earlier");
    ASSERT_EQ(0, ::link(file.c_str(), (file + ".alias").c_str()));
    const std::string texts[] = {std::string(50, 'A'), "BB"};
    for (int trial = 0; trial < 200; ++trial) {
        int gate[2];
        ASSERT_EQ(0, ::pipe(gate));
        pid_t children[2];
        for (int i = 0; i < 2; ++i) {
            children[i] = ::fork();
            if (children[i] == 0) {
                ::close(gate[1]);
                char byte;
                (void)!::read(gate[0], &byte, 1);  // until the gate closes
                android::TvoutInterface own;
                _exit(own.TvoutSetDefaultString(texts[i].c_str()) == 1 ? 0 : 1);
            }
            ASSERT_GT(children[i], 0);
        }
        ::close(gate[0]);
        ::close(gate[1]);
        for (pid_t child : children) {
            int status = -1;
            ASSERT_EQ(child, ::waitpid(child, &status, 0));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "trial " << trial;
        }
        const std::string now = readDeviceFile(kMessagePath);
        ASSERT_TRUE(now == texts[0] || now == texts[1])
            << "trial " << trial << ": " << now.size() << " bytes";
    }
}

// A message file the platform serves from a host file of its own takes writes but
// is never removed or replaced: the store writes it in place.
TEST_F(DefaultStringTest, MappedMessageFileIsStoredInPlace) {
    const std::string served = sandbox() + "/served.txt";
    writeDeviceFile("/served.txt", "Earlier");
    host::mapPath(kMessagePath, served);

    EXPECT_EQ(1, tvout.TvoutSetDefaultString("New message"));

    EXPECT_EQ("New message", readDeviceFile("/served.txt"));
    EXPECT_THAT(logFolder(), IsEmpty());
    EXPECT_THAT(journal().logMessages(),
                ElementsAre("TvoutSetDefaultString = New message",
                            "TvoutSetDefaultString can't rename the file beside "
                            "DEFAULT_STRING_PATH over it (Permission denied): written in place"));
    EXPECT_EQ(0, host::openDescriptors());
}

// A store keeps what a write into the file keeps: its owner, group, mode, every
// name it has and its extended attributes. Where the new file beside it cannot
// be given them, the file is written in place instead, and the line says why.
const uid_t kPlainUser = 65534;
const gid_t kOtherGroup = 5000;  // not one of the plain user's

struct KeepCase {
    const char* name;
    void (*arrange)(const std::string& file);  // the message file's host path
    bool asPlainUser;
    const char* inPlaceBecause;  // the reason in the line; nullptr where it is replaced
};

void chownOrFail(const std::string& file, uid_t uid, gid_t gid) {
    ASSERT_EQ(0, ::chown(file.c_str(), uid, gid));
}
void setAttribute(const std::string& file, const char* name, const std::string& value) {
    ASSERT_EQ(0, ::setxattr(file.c_str(), name, value.data(), value.size(), 0)) << name;
}

const KeepCase kKeepCases[] = {
    {"hardLink",
     [](const std::string& file) { ASSERT_EQ(0, ::link(file.c_str(), (file + ".alias").c_str())); },
     false, "DEFAULT_STRING_PATH file has 2 links"},
    {"groupThePlainUserIsNotIn",
     [](const std::string& file) {
         chownOrFail(file, kPlainUser, kOtherGroup);
         ::chmod(file.c_str(), 0640);
     },
     true,
     "can't give the file beside DEFAULT_STRING_PATH its owner 65534 and group 5000 (Operation "
     "not permitted)"},
    {"rootsFileOpenToAll", [](const std::string& file) { ::chmod(file.c_str(), 0666); }, true,
     "can't give the file beside DEFAULT_STRING_PATH its owner 0 and group 0 (Operation not "
     "permitted)"},
    // The security namespace is given by the system only.
    {"labelThePlainUserCannotGive",
     [](const std::string& file) {
         chownOrFail(file, kPlainUser, kPlainUser);
         setAttribute(file, "security.tvout", "label");
     },
     true,
     "can't give the file beside DEFAULT_STRING_PATH its attribute security.tvout (Operation "
     "not permitted)"},
    {"attributesAreCopied",
     [](const std::string& file) {
         ::chmod(file.c_str(), 0640);
         setAttribute(file, "user.keep", "kept");
         setAttribute(file, "security.tvout", std::string("label\0", 6));
     },
     false, nullptr},
};

class DefaultStringPlainUserTest : public DefaultStringTest {
protected:
    struct Status {
        struct stat st {};
        std::map<std::string, std::string> attributes;
    };
    static Status statusOf(const std::string& file) {
        Status s;
        EXPECT_EQ(0, ::stat(file.c_str(), &s.st));
        char names[4096];
        const ssize_t n = ::listxattr(file.c_str(), names, sizeof names);
        for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
            char value[256];
            const ssize_t size = ::getxattr(file.c_str(), names + at, value, sizeof value);
            s.attributes[names + at] = std::string(value, size > 0 ? static_cast<size_t>(size) : 0);
        }
        return s;
    }
    // The store in a child that drops root for good, its result and log lines
    // sent back through a pipe, one per line. False where it may not drop.
    bool storeAsPlainUser(int* result, std::vector<std::string>* logs) {
        for (const std::string& folder : {sandbox(), sandboxPath("/data")})
            EXPECT_EQ(0, ::chmod(folder.c_str(), 0755));
        EXPECT_EQ(0, ::chmod(sandboxPath("/data/log").c_str(), 0777));
        int fds[2];
        if (::pipe(fds) != 0) return false;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            std::string out = "skip\n";
            if (::setgroups(0, nullptr) == 0 && ::setgid(kPlainUser) == 0 &&
                ::setuid(kPlainUser) == 0) {
                journal().clear();
                out = std::to_string(tvout.TvoutSetDefaultString("New message")) + "\n";
                for (const std::string& line : journal().logMessages()) out += line + "\n";
            }
            (void)!::write(fds[1], out.data(), out.size());
            _exit(0);
        }
        ::close(fds[1]);
        std::string in;
        char chunk[512];
        for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) in.append(chunk, n);
        ::close(fds[0]);
        ::waitpid(child, nullptr, 0);
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = in.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(in.substr(at, end - at));
        if (lines.empty() || lines[0] == "skip") return false;
        *result = std::stoi(lines[0]);
        logs->assign(lines.begin() + 1, lines.end());
        return true;
    }
};

class DefaultStringKeepTest : public DefaultStringPlainUserTest,
                              public ::testing::WithParamInterface<KeepCase> {};

TEST_P(DefaultStringKeepTest, KeepsOwnerGroupModeLinksAndAttributes) {
    const KeepCase& c = GetParam();
    if (::geteuid() != 0) GTEST_SKIP() << "giving owners and security attributes needs root";
    const std::string file = sandboxPath(kMessagePath);
    writeDeviceFile(kMessagePath, "Earlier");
    c.arrange(file);
    if (HasFatalFailure()) return;
    const Status before = statusOf(file);

    int result = -1;
    std::vector<std::string> logs;
    if (c.asPlainUser) {
        if (!storeAsPlainUser(&result, &logs)) GTEST_SKIP() << "may not drop to a plain user";
    } else {
        result = tvout.TvoutSetDefaultString("New message");
        logs = journal().logMessages();
    }

    EXPECT_EQ(1, result);
    EXPECT_EQ("New message", readDeviceFile(kMessagePath));
    const Status after = statusOf(file);
    EXPECT_EQ(before.st.st_uid, after.st.st_uid);
    EXPECT_EQ(before.st.st_gid, after.st.st_gid);
    EXPECT_EQ(before.st.st_mode, after.st.st_mode);
    EXPECT_EQ(before.st.st_nlink, after.st.st_nlink);
    EXPECT_EQ(before.attributes, after.attributes);
    std::vector<std::string> expected = {"TvoutSetDefaultString = New message"};
    if (c.inPlaceBecause) {
        EXPECT_EQ(before.st.st_ino, after.st.st_ino);
        expected.push_back(std::string("TvoutSetDefaultString ") + c.inPlaceBecause +
                           ": written in place");
    } else {
        EXPECT_NE(before.st.st_ino, after.st.st_ino);
    }
    EXPECT_EQ(expected, logs);
    EXPECT_THAT(logFolder(), ::testing::Contains("TvoutString.txt"));
    for (const std::string& name : logFolder())
        EXPECT_THAT(name, ::testing::Not(::testing::EndsWith(".tmp")));
}

INSTANTIATE_TEST_SUITE_P(Files, DefaultStringKeepTest, ::testing::ValuesIn(kKeepCases),
                         [](const auto& info) { return std::string(info.param.name); });

// In place, a file the process may write but not read is written as a write into
// it would be, and the line says that no copy of the earlier message is kept: a
// failed write cannot be undone, and says that too.
TEST_F(DefaultStringPlainUserTest, FileThatCannotBeReadIsWrittenInPlaceWithoutACopy) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving the file to a plain user needs root";
    const char kInPlace[] =
        "TvoutSetDefaultString DEFAULT_STRING_PATH file has 2 links: written in place, without a "
        "copy of the earlier message (DEFAULT_STRING_PATH file can't be read)";
    const std::string file = sandboxPath(kMessagePath);
    writeDeviceFile(kMessagePath, "Earlier");
    ASSERT_EQ(0, ::link(file.c_str(), (file + ".alias").c_str()));
    chownOrFail(file, kPlainUser, kPlainUser);
    ASSERT_EQ(0, ::chmod(file.c_str(), 0222));

    int result = -1;
    std::vector<std::string> logs;
    if (!storeAsPlainUser(&result, &logs)) GTEST_SKIP() << "may not drop to a plain user";
    EXPECT_EQ(1, result);
    EXPECT_EQ("New message", readDeviceFile(kMessagePath));
    EXPECT_EQ("New message", readDeviceFile(std::string(kMessagePath) + ".alias"));
    EXPECT_THAT(logs, ElementsAre("TvoutSetDefaultString = New message", kInPlace));

    writeDeviceFile(kMessagePath, "Earlier");
    host::setFault(FaultPoint::FileWrite, FaultMode::Once, kMessagePath);
    ASSERT_TRUE(storeAsPlainUser(&result, &logs));
    EXPECT_EQ(0, result);
    EXPECT_THAT(logs, ElementsAre("TvoutSetDefaultString = New message", kInPlace,
                                  ::testing::StartsWith("TvoutSetDefault write error, fd = "),
                                  "TvoutSetDefaultString can't put the earlier DEFAULT_STRING_PATH "
                                  "file back"));
}

// A folder's default ACL that lets the plain user read what is made in it: the
// kernel's binary form, entries in the order of their tags.
std::string defaultAclForPlainUser() {
    struct Entry {
        uint16_t tag, perm;
        uint32_t id;
    };
    const uint32_t none = 0xffffffff;
    const Entry entries[] = {{0x01, 6, none},        // the owner
                             {0x02, 4, kPlainUser},  // the plain user: read
                             {0x04, 4, none},        // the group
                             {0x10, 4, none},        // the mask
                             {0x20, 0, none}};       // others
    std::string acl(4, '\0');
    acl[0] = 2;  // the version, little-endian
    for (const Entry& e : entries) acl.append(reinterpret_cast<const char*>(&e), sizeof e);
    return acl;
}

// The new file beside the old one takes what the folder gives it (here a default
// ACL); whatever the old file lacks is taken off again, so a reader the old file
// kept out stays out.
TEST_F(DefaultStringTest, NewFileKeepsNoAttributeTheOldOneLacks) {
    if (::geteuid() != 0) GTEST_SKIP() << "reading as another user needs root";
    const std::string folder = sandboxPath("/data/log"), file = sandboxPath(kMessagePath);
    writeDeviceFile(kMessagePath, "Earlier");
    ASSERT_EQ(0, ::chmod(file.c_str(), 0640));  // the group may read; the plain user is not in it
    for (const std::string& up : {sandbox(), sandboxPath("/data")})
        ASSERT_EQ(0, ::chmod(up.c_str(), 0755));
    ASSERT_EQ(0, ::chmod(folder.c_str(), 0755));
    const std::string acl = defaultAclForPlainUser();
    if (::setxattr(folder.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
    auto readableByPlainUser = [&] {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kPlainUser) != 0 ||
                ::setuid(kPlainUser) != 0)
                _exit(2);
            _exit(::open(file.c_str(), O_RDONLY) >= 0 ? 1 : 0);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(0, readableByPlainUser());
    {
        // The folder does give its ACL to what is made in it.
        writeDeviceFile("/data/log/probe", "");
        const std::string probe = sandboxPath("/data/log/probe");
        ASSERT_GT(::getxattr(probe.c_str(), "system.posix_acl_access", nullptr, 0), 0);
        fs::remove(probe);
    }
    journal().clear();

    EXPECT_EQ(1, tvout.TvoutSetDefaultString("New message"));

    EXPECT_EQ("New message", readDeviceFile(kMessagePath));
    EXPECT_EQ(-1, ::getxattr(file.c_str(), "system.posix_acl_access", nullptr, 0));
    EXPECT_EQ(0640u, modeOf(kMessagePath));
    EXPECT_EQ(0, readableByPlainUser());
    EXPECT_THAT(journal().logMessages(), ElementsAre("TvoutSetDefaultString = New message"));

    // An old file with the very ACL the folder gives: the new file holds it
    // already, and it is neither set again nor taken off.
    std::string given(256, '\0');
    writeDeviceFile("/data/log/probe", "");
    const std::string probe = sandboxPath("/data/log/probe");
    const ssize_t size = ::getxattr(probe.c_str(), "system.posix_acl_access", &given[0], 256);
    ASSERT_GT(size, 0);
    given.resize(static_cast<size_t>(size));
    fs::remove(probe);
    ASSERT_EQ(0,
              ::setxattr(file.c_str(), "system.posix_acl_access", given.data(), given.size(), 0));
    const mode_t mode = modeOf(kMessagePath);
    journal().clear();

    EXPECT_EQ(1, tvout.TvoutSetDefaultString("Again"));

    EXPECT_EQ("Again", readDeviceFile(kMessagePath));
    EXPECT_EQ(size, ::getxattr(file.c_str(), "system.posix_acl_access", nullptr, 0));
    EXPECT_EQ(mode, modeOf(kMessagePath));
    for (const std::string& line : journal().sysCalls()) {
        EXPECT_THAT(line, ::testing::Not(::testing::StartsWith("fsetxattr(")));
        EXPECT_THAT(line, ::testing::Not(::testing::StartsWith("fremovexattr(")));
    }
}

TEST_F(DefaultStringTest, TheFolderIsSyncedAfterTheRename) {
    ASSERT_EQ(1, tvout.TvoutSetDefaultString("Hello"));
    std::vector<std::string> sys = journal().sysCalls();
    auto renamed = std::find_if(sys.begin(), sys.end(), [](const std::string& line) {
        return line.rfind("rename(", 0) == 0;
    });
    ASSERT_NE(sys.end(), renamed);
    ASSERT_GE(sys.end() - renamed, 4);
    EXPECT_THAT(renamed[1], ::testing::StartsWith("open(\"/data/log\", O_RDONLY|O_DIRECTORY) = "));
    const std::string fd = renamed[1].substr(renamed[1].rfind(' ') + 1);
    EXPECT_EQ("fsync(" + fd + ") = 0", renamed[2]);
    EXPECT_EQ("close(" + fd + ")", renamed[3]);
}

TEST_F(DefaultStringTest, StoredMessageReadsBack) {
    ASSERT_EQ(1, tvout.TvoutSetDefaultString("Hello"));
    char buffer[256] = {};
    EXPECT_EQ(1, tvout.ReadFromFile(kMessagePath, buffer, 256));
    EXPECT_STREQ("Hello", buffer);
}

// ReadFromFile: file bytes and length to the text the buffer then holds.
struct ReadCase {
    const char* name;
    std::string bytes;
    int length;
    std::string text;
};

std::string repeated(size_t n, char c) { return std::string(n, c); }

const ReadCase kReadCases[] = {
    {"plain", "Hello", 256, "Hello"},
    {"trailingLineFeeds", "abc\n\n\n", 256, "abc"},
    {"carriageReturnStays", "abc\r\n", 256, "abc\r"},
    {"onlyLineFeeds", "\n\n\n", 256, ""},
    {"innerLineFeedStays", "one\ntwo", 256, "one\ntwo"},
    {"empty", "", 256, ""},
    {"exactlyLength", repeated(256, 'a'), 256, repeated(255, 'a')},
    {"longerThanLength", repeated(300, 'b'), 256, repeated(255, 'b')},
    // The cut comes first, then the line feeds at the end of what is left.
    {"lineFeedsAtTheCut", repeated(250, 'c') + "\n\n\n\n\n" + "tail", 256, repeated(250, 'c')},
    {"lengthOne", "Hello", 1, ""},
    {"lengthTwo", "Hello", 2, "H"},
    {"embeddedZero", std::string("ab\0cd", 5), 256, "ab"},
};

class ReadFromFileTest : public TvoutTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadFromFileTest, ReadsATerminatedTextWithinLength) {
    const ReadCase& c = GetParam();
    writeDeviceFile("/data/log/in.txt", c.bytes);
    // Guard bytes past `length` show any write beyond the caller's room.
    std::vector<char> buffer(static_cast<size_t>(c.length) + 16, 'X');

    EXPECT_EQ(1, tvout.ReadFromFile("/data/log/in.txt", buffer.data(), c.length));

    EXPECT_EQ(c.text, std::string(buffer.data()));
    EXPECT_EQ(std::string(16, 'X'), std::string(buffer.data() + c.length, 16));
    EXPECT_THAT(journal().logLines(), IsEmpty());
    EXPECT_EQ(0, host::openDescriptors());
    // One read of at most `length` bytes, never a loop.
    int reads = 0;
    for (const std::string& line : journal().sysCalls())
        if (line.find("read(") == 0) {
            ++reads;
            EXPECT_THAT(line, HasSubstr(", " + std::to_string(c.length) + ")"));
        }
    EXPECT_EQ(1, reads);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadFromFileTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ReadFromFileRefusalTest : public TvoutTest {
protected:
    char buffer[32];
    void SetUp() override {
        std::memset(buffer, 'X', sizeof buffer);
        journal().clear();
    }
    bool untouched() const {
        for (char c : buffer)
            if (c != 'X') return false;
        return true;
    }
};

TEST_F(ReadFromFileRefusalTest, MissingFileLogsPathAndDescriptorAndLeavesTheBuffer) {
    EXPECT_EQ(0, tvout.ReadFromFile("/data/log/missing.txt", buffer, 32));
    EXPECT_TRUE(untouched());
    EXPECT_THAT(journal().logLines(),
                ElementsAre("E/Tvout: Can't open /data/log/missing.txt file. fd : -1"));
}

TEST_F(ReadFromFileRefusalTest, NullPathIsRefusedSilently) {
    EXPECT_EQ(0, tvout.ReadFromFile(nullptr, buffer, 32));
    EXPECT_TRUE(untouched());
    EXPECT_TRUE(journal().entries().empty());
}

TEST_F(ReadFromFileRefusalTest, LengthBelowOneReadsAndWritesNothing) {
    writeDeviceFile("/data/log/in.txt", "Hello");
    for (int length : {0, -1, INT_MIN}) {
        SCOPED_TRACE(length);
        journal().clear();
        EXPECT_EQ(0, tvout.ReadFromFile("/data/log/in.txt", buffer, length));
        EXPECT_TRUE(untouched());
        EXPECT_THAT(journal().sysCalls(), IsEmpty());
        EXPECT_EQ(1u, journal().logLines().size());
    }
    EXPECT_EQ(0, tvout.ReadFromFile("/data/log/in.txt", nullptr, 32));
}

TEST_F(ReadFromFileRefusalTest, FailedReadLeavesAnEmptyTextAndStillReportsTheOpen) {
    writeDeviceFile("/data/log/in.txt", "Hello");
    host::setFault(FaultPoint::FileRead, FaultMode::Once, "/data/log/in.txt");

    EXPECT_EQ(1, tvout.ReadFromFile("/data/log/in.txt", buffer, 32));

    EXPECT_EQ('\0', buffer[0]);
    EXPECT_EQ(0, host::openDescriptors());
    EXPECT_EQ(1u, journal().logLines().size());
}

// A folder, a FIFO or a device where a file was expected is treated as a missing
// file; the FIFO's open does not wait for a writer.
TEST_F(ReadFromFileRefusalTest, AnythingButARegularFileIsAMissingFile) {
    fs::create_directories(sandboxPath("/data/log/folder"));
    ASSERT_EQ(0, ::mkfifo(sandboxPath("/data/log/fifo").c_str(), 0644));
    host::mapPath("/data/log/zero", "/dev/zero");
    for (const char* path : {"/data/log/folder", "/data/log/fifo", "/data/log/zero"}) {
        SCOPED_TRACE(path);
        journal().clear();
        EXPECT_EQ(0, tvout.ReadFromFile(path, buffer, 32));
        EXPECT_TRUE(untouched());
        EXPECT_THAT(journal().logMessages(),
                    ElementsAre(std::string("Can't open ") + path + " file. fd : -1"));
        EXPECT_THAT(journal().sysCalls(), ::testing::Contains(HasSubstr(") = 0, ")));
        EXPECT_EQ(0, host::openDescriptors());
    }
}

TEST_F(ReadFromFileRefusalTest, EmptyAndUnknownPathsCannotBeOpened) {
    for (const std::string& path :
         {std::string(""), std::string("/data/log/\xff\xfe"), std::string("relative/name")}) {
        journal().clear();
        EXPECT_EQ(0, tvout.ReadFromFile(path.c_str(), buffer, 32));
        EXPECT_TRUE(untouched());
        EXPECT_THAT(journal().logMessages(), ElementsAre("Can't open " + path + " file. fd : -1"));
    }
}

TEST_F(ReadFromFileRefusalTest, OverlongPathCannotBeOpened) {
    std::string path = "/data/log/" + std::string(1 << 20, 'p');
    EXPECT_EQ(0, tvout.ReadFromFile(path.c_str(), buffer, 32));
    EXPECT_TRUE(untouched());
    ASSERT_EQ(1u, journal().logLines().size());
    EXPECT_EQ(0u, journal().logLines()[0].find("E/Tvout: Can't open /data/log/ppp"));
}

}  // namespace
}  // namespace test
}  // namespace tvout
