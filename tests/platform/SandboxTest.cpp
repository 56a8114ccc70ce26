// The sandbox: every device path, the library's and the simulator's alike, is
// mapped by one function, which walks it as a device would under its own root,
// so that nothing reaches outside the sandbox and every link means what it
// means on a device.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ParamName.h"
#include "PlatformTest.h"
#include "host/Image.h"
#include "system/Syscalls.h"

namespace tvout {
namespace test {
namespace {

namespace fs = std::filesystem;
using host::PathUse;

// A sandbox inside a folder of the test's own, so that whatever lies beside the
// sandbox is the test's to look at: "outside/secret" and a "victim" file next to
// the sandbox root, and links inside it whose texts are those desktop paths.
class SandboxTest : public TvoutTest {
protected:
    void SetUp() override {
        mFolder = sandbox() + "/scratch";
        mRoot = mFolder + "/root";
        fs::create_directories(mRoot + "/data/log");
        fs::create_directories(mFolder + "/outside");
        put(mFolder + "/outside/secret", "secret");
        put(mFolder + "/victim", "victim");
        put(mRoot + "/data/keep", "keep");
        fs::create_symlink(mFolder + "/outside/secret", mRoot + "/data/linked-file");
        fs::create_directory_symlink(mFolder + "/outside", mRoot + "/data/linked-folder");
        fs::create_symlink(mFolder + "/outside/none", mRoot + "/data/dangling");
        fs::create_symlink("log/none", mRoot + "/data/dangling-in");
        fs::create_symlink("loop", mRoot + "/data/loop");
        host::setSandboxRoot(mRoot);
        journal().clear();
    }

    static void put(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Every name under the scratch folder outside the sandbox root, with its bytes.
    std::vector<std::string> outsideTheSandbox() const {
        std::vector<std::string> found;
        for (auto it = fs::recursive_directory_iterator(mFolder);
             it != fs::recursive_directory_iterator(); ++it) {
            if (it->path() == mRoot) {
                it.disable_recursion_pending();
                continue;
            }
            found.push_back(it->path().string().substr(mFolder.size()) + "=" +
                            (it->is_regular_file() ? contents(it->path()) : ""));
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    std::string mFolder, mRoot;
};

struct MapCase {
    const char* name;
    std::string path;
    PathUse use;
    const char* lands;  // the device path it lands on ("@": the scratch folder), or nullptr
    const char* refusal = "";
};

const MapCase kMapCases[] = {
    {"plain read", "/data/keep", PathUse::Read, "/data/keep"},
    {"plain write", "/data/log/new/deeper", PathUse::Write, "/data/log/new/deeper"},
    {"plain removal", "/data/keep", PathUse::Remove, "/data/keep"},
    {"dot and empty parts", "/data/./log//x", PathUse::Write, "/data/log/x"},
    {"zero byte", std::string("/..\0", 4), PathUse::Remove, nullptr, "holds a zero byte"},
    {"zero byte inside", std::string("/data/\0/../victim", 17), PathUse::Read, nullptr,
     "holds a zero byte"},
    {"dot dot", "/..", PathUse::Read, nullptr, "has a .. part"},
    {"dot dot inside", "/data/../../victim", PathUse::Write, nullptr, "has a .. part"},
    {"relative", "data/keep", PathUse::Read, nullptr, "does not start with /"},
    {"empty", "", PathUse::Read, nullptr, "does not start with /"},
    {"the sandbox itself", "/", PathUse::Remove, nullptr, "is the whole sandbox"},
    {"the sandbox itself, spelt long", "/./", PathUse::Remove, nullptr, "is the whole sandbox"},
    // A link's text is a device path: a desktop path in it names that path on the
    // device, under the sandbox, for every use.
    {"read through a desktop path", "/data/linked-file", PathUse::Read, "@/outside/secret"},
    {"read in a folder linked by a desktop path", "/data/linked-folder/secret", PathUse::Read,
     "@/outside/secret"},
    {"write through a desktop path", "/data/linked-file", PathUse::Write, "@/outside/secret"},
    {"write to nowhere through a desktop path", "/data/dangling", PathUse::Write, "@/outside/none"},
    {"write through a link to nowhere in", "/data/dangling-in", PathUse::Write, "/data/log/none"},
    {"read through an absolute link", "/data/absolute", PathUse::Read, "/data/keep"},
    {"read through .. past the root", "/data/log/climb", PathUse::Read, "/data/keep"},
    {"write under a missing folder", "/data/dangling-in/more", PathUse::Write,
     "/data/log/none/more"},
    // Kept as written, a .. past a missing folder would let a host that makes
    // the folders of a write climb out; a read fails at the missing folder.
    {"write with a .. past a missing folder", "/data/log/past-missing/x", PathUse::Write, nullptr,
     "cannot be resolved (a .. past a part that is missing)"},
    {"read with a .. past a missing folder", "/data/log/past-missing/x", PathUse::Read,
     "/data/log/none/../../../../..@/victim/x"},
    // A file is no folder: its .. fails in the kernel, as on a device.
    {"read through .. after a file", "/data/log/past-file", PathUse::Read, "/data/keep/../keep"},
    {"read through a link loop", "/data/loop", PathUse::Read, nullptr,
     "cannot be resolved (a link loop, or too many links)"},
    {"write through a link loop", "/data/loop", PathUse::Write, nullptr,
     "cannot be resolved (a link loop, or too many links)"},
    // A removal, and a look at an entry, take the link itself: only its folder's
    // links are followed.
    {"remove a link", "/data/linked-file", PathUse::Remove, "/data/linked-file"},
    {"look at a link", "/data/linked-file", PathUse::Entry, "/data/linked-file"},
    {"remove in a linked folder", "/data/linked-folder/secret", PathUse::Remove,
     "@/outside/secret"},
};

TEST_F(SandboxTest, DevicePathsAreMappedOrRefusedForTheirUse) {
    fs::create_symlink("/data/keep", mRoot + "/data/absolute");
    fs::create_symlink("../../../../../data/keep", mRoot + "/data/log/climb");
    fs::create_symlink("/data/keep/../keep", mRoot + "/data/log/past-file");
    fs::create_symlink("none/../../../../.." + mFolder + "/victim",
                       mRoot + "/data/log/past-missing");
    for (const MapCase& c : kMapCases) {
        SCOPED_TRACE(c.name);
        std::string host = "unchanged", why;
        const bool mapped = host::mapDevicePath(c.path, c.use, &host, &why);
        EXPECT_EQ(c.lands != nullptr, mapped) << why;
        if (mapped) {
            std::string lands = c.lands;
            const size_t at = lands.find('@');
            if (at != std::string::npos) lands.replace(at, 1, mFolder);
            EXPECT_EQ(mRoot + lands, host);
        } else {
            EXPECT_EQ(c.refusal, why);
            EXPECT_EQ("unchanged", host);
        }
    }
}

// As many links in one path as the kernel follows, and not one more; relative
// and absolute texts count alike.
TEST_F(SandboxTest, FortyLinksAreFollowedAndTheFortyFirstIsALoop) {
    for (int links : {40, 41}) {
        SCOPED_TRACE(links);
        const std::string at = mRoot + "/data/chain" + std::to_string(links);
        fs::create_directories(at);
        for (int i = 0; i < links; ++i) {
            const std::string next =
                i + 1 == links ? "/data/keep"
                : i % 2        ? "l" + std::to_string(i + 1)
                        : "/data/chain" + std::to_string(links) + "/l" + std::to_string(i + 1);
            fs::create_symlink(next, at + "/l" + std::to_string(i));
        }
        const std::string first = "/data/chain" + std::to_string(links) + "/l0";
        std::string host, why;
        EXPECT_EQ(links == 40, host::mapDevicePath(first, PathUse::Read, &host, &why)) << why;
        char buffer[16] = {};
        EXPECT_EQ(links == 40 ? 1 : 0, tvout.ReadFromFile(first.c_str(), buffer, sizeof buffer));
        EXPECT_STREQ(links == 40 ? "keep" : "", buffer);
    }
    // The kernel's own refusal, as on a device: no note of the sandbox's.
    EXPECT_THAT(journal().sysCalls(),
                ::testing::Contains("open(\"/data/chain41/l0\", O_RDONLY|O_NONBLOCK) = -1"));
}

// A link that is exactly a mapped device path, at the end of the path, is served
// by the map, as the device's own node would be; past it, or spelt otherwise, it
// is a path in the sandbox.
TEST_F(SandboxTest, ALinkToAMappedPathIsServedByTheMap) {
    host::mapPath("/dev/node", mFolder + "/victim");
    fs::create_symlink("/dev/node", mRoot + "/data/node");
    fs::create_symlink("/dev//node", mRoot + "/data/node-spelt");
    std::string host, why;
    ASSERT_TRUE(host::mapDevicePath("/data/node", PathUse::Read, &host, &why)) << why;
    EXPECT_EQ(mFolder + "/victim", host);
    ASSERT_TRUE(host::mapDevicePath("/data/node/x", PathUse::Write, &host, &why)) << why;
    EXPECT_EQ(mRoot + "/dev/node/x", host);
    ASSERT_TRUE(host::mapDevicePath("/data/node-spelt", PathUse::Read, &host, &why)) << why;
    EXPECT_EQ(mRoot + "/dev/node", host);
    // A "/" after it names the node as a folder, which the kernel then refuses.
    fs::create_symlink("/dev/node/", mRoot + "/data/node-slash");
    ASSERT_TRUE(host::mapDevicePath("/data/node-slash", PathUse::Read, &host, &why)) << why;
    EXPECT_EQ(mFolder + "/victim/", host);
    errno = 0;
    EXPECT_EQ(-1, android::sys::open("/data/node-slash", O_RDONLY));
    EXPECT_EQ(ENOTDIR, errno);
    char buffer[64] = {};
    EXPECT_EQ(1, tvout.ReadFromFile("/data/node", buffer, sizeof buffer));
    EXPECT_STREQ("victim", buffer);
}

TEST_F(SandboxTest, TheLibrarysOwnPathsCannotLeaveTheSandbox) {
    const std::vector<std::string> before = outsideTheSandbox();
    char buffer[64] = {};
    for (const char* path : {"/..", "/../victim", "/data/../../outside/secret", "/data/linked-file",
                             "/data/linked-folder/secret"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(0, tvout.ReadFromFile(path, buffer, sizeof buffer));
        EXPECT_STREQ("", buffer);
    }
    for (const char* path :
         {"/../victim", "/data/../../victim", "/data/linked-file", "/data/linked-folder/new"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(0, tvout.TvoutSetGpuLock(path, 1));
    }
    EXPECT_EQ(before, outsideTheSandbox());
    // A .. is refused before anything is opened; a link to a desktop path is a
    // missing file of the device.
    EXPECT_THAT(journal().sysCalls(),
                ::testing::Contains("open(\"/../victim\", O_WRONLY|O_CREAT|O_TRUNC|O_NONBLOCK, "
                                    "0666) = -1 (refused: has a .. part)"));
    EXPECT_THAT(journal().sysCalls(),
                ::testing::Contains("open(\"/data/linked-file\", O_WRONLY|O_CREAT|O_TRUNC|"
                                    "O_NONBLOCK, 0666) = -1"));
    EXPECT_EQ(0, host::openDescriptors());
    EXPECT_EQ(0, host::openStreams());
}

TEST_F(SandboxTest, ALinkToADesktopPathLeadsToThatPathOnTheDeviceAndIsRemovedItself) {
    char buffer[64] = {};
    EXPECT_EQ(0, tvout.ReadFromFile("/data/linked-file", buffer, sizeof buffer));
    fs::create_directories(mRoot + mFolder + "/outside");
    put(mRoot + mFolder + "/outside/secret", "device");
    EXPECT_EQ(1, tvout.ReadFromFile("/data/linked-file", buffer, sizeof buffer));
    EXPECT_STREQ("device", buffer);

    EXPECT_EQ(0, android::sys::unlink("/data/linked-folder/secret"));
    EXPECT_FALSE(fs::exists(mRoot + mFolder + "/outside/secret"));
    EXPECT_EQ(0, android::sys::unlink("/data/linked-file"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(mRoot + "/data/linked-file")));
    EXPECT_EQ("secret", contents(mFolder + "/outside/secret"));
}

// readlink gives a link's text as written, and realpath walks as the device:
// ".." stops at the root, an absolute text starts there again.
TEST_F(SandboxTest, ReadlinkAndRealpathGiveTheDevicesAnswers) {
    fs::create_symlink("../../../../data/log", mRoot + "/data/up");
    char text[PATH_MAX] = {};
    const ssize_t n = android::sys::readlink("/data/linked-file", text, sizeof text);
    EXPECT_EQ(mFolder + "/outside/secret", std::string(text, n > 0 ? size_t(n) : 0));
    char resolved[PATH_MAX] = {};
    EXPECT_NE(nullptr, android::sys::realpath("/data/up/../keep", resolved));
    EXPECT_STREQ("/data/keep", resolved) << "the .. of /data/up is that of /data/log";
    EXPECT_NE(nullptr, android::sys::realpath("/../data/up", resolved));
    EXPECT_STREQ("/data/log", resolved);
    errno = 0;
    EXPECT_EQ(nullptr, android::sys::realpath("/data/linked-file", resolved));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(nullptr, android::sys::realpath("/data/loop", resolved));
    EXPECT_EQ(ELOOP, errno);
    EXPECT_THAT(journal().sysCalls(), ::testing::Contains("realpath(\"/data/loop\") = null"));
}

// A path ending in "/" or "/." names a folder: the kernel follows its last part
// and fails where that is no folder, as on a device; a removal takes the entry
// itself, and a link there is no folder. O_NOFOLLOW, and O_CREAT with O_EXCL,
// keep a last link as it is.
enum class Call { Lstat, Open, OpenNoFollow, CreateExcl, Unlink, Rename, Readlink, Realpath };

struct EndCase {
    Call call;
    const char* path;
    int error;           // the errno it fails with; 0 when it succeeds
    const char* answer;  // lstat's type, or realpath's path, when it succeeds
};

const EndCase kEndCases[] = {
    {Call::Lstat, "/data/log/f/", ENOTDIR, ""},
    {Call::Lstat, "/data/log/f/.", ENOTDIR, ""},
    {Call::Open, "/data/log/f/", ENOTDIR, ""},
    {Call::Realpath, "/data/log/f/", ENOTDIR, ""},
    {Call::Unlink, "/data/log/f/", ENOTDIR, ""},
    {Call::Unlink, "/data/log/ldir/", ENOTDIR, ""},
    {Call::Unlink, "/data/log/none/", ENOENT, ""},
    {Call::Rename, "/data/log/lf/", ENOTDIR, ""},
    {Call::Rename, "/data/log/f/.", ENOTDIR, ""},
    {Call::Lstat, "/data/log/ldir", 0, "link"},
    {Call::Lstat, "/data/log/ldir/", 0, "folder"},
    {Call::Lstat, "/data/log/ldir/.", 0, "folder"},
    {Call::Lstat, "/data/log/lslash", 0, "link"},   // kept: its text is not looked at
    {Call::Open, "/data/log/lslash", ENOTDIR, ""},  // followed: its text names a folder
    {Call::Readlink, "/data/log/ldir/", EINVAL, ""},
    {Call::Realpath, "/data/log/ldir/.", 0, "/data/log/dir"},
    {Call::Open, "/data/log/ldir/", 0, ""},
    {Call::OpenNoFollow, "/data/log/lf", ELOOP, ""},
    {Call::OpenNoFollow, "/data/log/ldir/", 0, ""},
    {Call::OpenNoFollow, "/data/log/f", 0, ""},
    {Call::CreateExcl, "/data/log/dangling", EEXIST, ""},
    {Call::CreateExcl, "/data/log/new/", EISDIR, ""},
};

TEST_F(SandboxTest, APathsEndIsTakenAsTheKernelTakesIt) {
    put(mRoot + "/data/log/f", "f");
    fs::create_directory(mRoot + "/data/log/dir");
    fs::create_directory_symlink("/data/log/dir", mRoot + "/data/log/ldir");
    fs::create_symlink("f", mRoot + "/data/log/lf");
    fs::create_symlink("f/", mRoot + "/data/log/lslash");
    fs::create_symlink("/data/log/none", mRoot + "/data/log/dangling");
    auto entries = [&] {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(mRoot + "/data/log"))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<std::string> before = entries();
    for (const EndCase& c : kEndCases) {
        SCOPED_TRACE(std::string(c.path) + " call " + std::to_string(static_cast<int>(c.call)));
        errno = 0;
        long r = -1;
        std::string answer;
        struct stat st;
        char text[PATH_MAX] = {};
        switch (c.call) {
            case Call::Lstat:
                r = android::sys::lstat(c.path, &st);
                if (r == 0)
                    answer = S_ISLNK(st.st_mode) ? "link" : S_ISDIR(st.st_mode) ? "folder" : "file";
                break;
            case Call::Open:
            case Call::OpenNoFollow:
            case Call::CreateExcl: {
                const int flags = c.call == Call::Open           ? O_RDONLY
                                  : c.call == Call::OpenNoFollow ? O_RDONLY | O_NOFOLLOW
                                                                 : O_WRONLY | O_CREAT | O_EXCL;
                r = android::sys::open(c.path, flags, 0644);
                if (r >= 0) android::sys::close(static_cast<int>(r));
                r = r >= 0 ? 0 : -1;
                break;
            }
            case Call::Unlink:
                r = android::sys::unlink(c.path);
                break;
            case Call::Rename:
                r = android::sys::rename(c.path, "/data/log/moved");
                break;
            case Call::Readlink:
                r = android::sys::readlink(c.path, text, sizeof text);
                break;
            case Call::Realpath:
                r = android::sys::realpath(c.path, text) ? 0 : -1;
                answer = r == 0 ? text : "";
                break;
        }
        const int error = r == 0 ? 0 : errno;
        EXPECT_EQ(c.error, error) << std::strerror(error);
        EXPECT_EQ(c.answer, answer);
        EXPECT_EQ(before, entries()) << "nothing is made, moved or removed";
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(mRoot + "/data/log/none")));
    EXPECT_TRUE(fs::is_directory(mRoot + "/data/log/dir"));
    EXPECT_THAT(journal().sysCalls(),
                ::testing::Contains("lstat(\"/data/log/ldir/\") = 0, folder"));
    EXPECT_THAT(journal().sysCalls(), ::testing::Contains("unlink(\"/data/log/f/\") = -1"));
}

// What the kernel refuses on a device fails with the kernel's errno, whatever
// the walk noted; EACCES is left for what only the sandbox refuses.
TEST_F(SandboxTest, AWalkThatFailsGivesTheKernelsErrno) {
    fs::create_symlink("none/../x", mRoot + "/data/log/up-missing");
    fs::create_symlink("/data/keep/../x", mRoot + "/data/log/up-file");
    const std::string longName = "/data/log/" + std::string(300, 'n');
    const struct {
        const char* name;
        std::string path;
        bool remove;
        int error;
    } cases[] = {
        {"name too long", longName, false, ENAMETOOLONG},
        {"name too long on the way", longName + "/x", true, ENAMETOOLONG},
        {"loop", "/data/loop", false, ELOOP},
        {"loop on the way", "/data/loop/x", true, ELOOP},
        {"a .. past a missing folder", "/data/log/up-missing", false, ENOENT},
        {"a .. past a file", "/data/log/up-file", false, ENOTDIR},
        {"a .. part", "/data/../victim", false, EACCES},
        {"relative", "data/keep", true, EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        const int r = c.remove ? android::sys::unlink(c.path.c_str())
                               : android::sys::open(c.path.c_str(), O_WRONLY | O_CREAT, 0644);
        EXPECT_EQ(-1, r);
        EXPECT_EQ(c.error, errno) << std::strerror(errno);
    }
    EXPECT_EQ(0, host::openDescriptors());
    // The walk's note stays in the journal.
    EXPECT_THAT(journal().sysCalls(),
                ::testing::Contains("open(\"/data/loop\", O_WRONLY|O_CREAT, 0644) = -1 (refused: "
                                    "cannot be resolved (a "
                                    "link loop, or too many links))"));
}

// A mapped path stands for the device's node, whatever serves it on the host: a
// host file that is a link is looked at as it leads, and is no link of the device.
TEST_F(SandboxTest, AMappedPathIsTheDevicesNodeAndNoLink) {
    fs::create_directories(mFolder + "/outside/notes");
    put(mFolder + "/outside/notes/msg.txt", "Earlier");
    fs::create_symlink("notes/msg.txt", mFolder + "/outside/msg");
    host::mapPath("/data/log/TvoutString.txt", mFolder + "/outside/msg");
    struct stat st;
    EXPECT_EQ(0, android::sys::lstat("/data/log/TvoutString.txt", &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    char text[PATH_MAX];
    errno = 0;
    EXPECT_EQ(-1, android::sys::readlink("/data/log/TvoutString.txt", text, sizeof text));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(1, tvout.TvoutSetDefaultString("New"));
    EXPECT_EQ("New", contents(mFolder + "/outside/notes/msg.txt"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(mFolder + "/outside/msg")));
    EXPECT_FALSE(fs::exists(mRoot + "/notes"));
}

// The library's three readers of a linked path, the store, the reader and the
// cast image, each against what a device does with the same links.
enum class LinkUse { Store, Read, Cast };

struct LinkCase {
    const char* name;
    // Links to make: {path, text}; "@" in either is the fixed path of the use,
    // "%" its file's ending, "$" the scratch folder beside the sandbox.
    std::vector<std::pair<std::string, std::string>> links;
    const char* lands;  // the device path the use reads or writes, or nullptr
    bool exists;        // a file is there to read
};

const LinkCase kLinkCases[] = {
    {"absoluteIntoTheSandbox", {{"@", "/data/real%"}}, "/data/real%", true},
    {"absoluteToAMissingFile", {{"@", "/data/new%"}}, "/data/new%", false},
    {"absoluteToAMissingFolder", {{"@", "/data/none/real%"}}, nullptr, false},
    // A desktop file there, which a device does not have.
    {"absoluteDesktopPath", {{"@", "$/outside/real%"}}, nullptr, false},
    {"relativePastTheRoot", {{"@", "../../../../../data/real%"}}, "/data/real%", true},
    {"chainMixingBoth",
     {{"@", "/data/hop"}, {"/data/hop", "../../data/./real%"}},
     "/data/real%",
     true},
    {"loop", {{"@", "/data/loop%"}, {"/data/loop%", "@"}}, nullptr, false},
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }
void PrintTo(LinkUse use, std::ostream* out) {
    *out << (use == LinkUse::Store ? "store" : use == LinkUse::Read ? "read" : "cast");
}

class SandboxLinkTest : public SandboxTest,
                        public ::testing::WithParamInterface<std::tuple<LinkCase, LinkUse>> {
protected:
    std::string expand(std::string text, const std::string& fixed, const std::string& ending) {
        for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, fixed);
        for (size_t at; (at = text.find('%')) != std::string::npos;) text.replace(at, 1, ending);
        for (size_t at; (at = text.find('$')) != std::string::npos;) text.replace(at, 1, mFolder);
        return text;
    }
};

TEST_P(SandboxLinkTest, ALinkLeadsWhereItWouldOnADevice) {
    const LinkCase& c = std::get<0>(GetParam());
    const LinkUse use = std::get<1>(GetParam());
    const bool cast = use == LinkUse::Cast;
    const std::string fixed =
        cast ? "/data/video_player_tarvisle_cast.png" : "/data/log/TvoutString.txt";
    const std::string ending = cast ? ".png" : ".txt";
    const std::vector<uint8_t> png = host::encodePng(host::Image(8, 8, 0xFF3080F0));
    const std::string bytes = cast ? std::string(png.begin(), png.end()) : "Earlier";
    put(mRoot + "/data/real" + ending, bytes);
    put(mFolder + "/outside/real" + ending, bytes);
    for (const auto& link : c.links)
        fs::create_symlink(expand(link.second, fixed, ending),
                           mRoot + expand(link.first, fixed, ending));
    const std::vector<std::string> outside = outsideTheSandbox();
    const std::string lands = c.lands ? mRoot + expand(c.lands, fixed, ending) : "";
    hdmi().setResolution(1080);
    journal().clear();

    char buffer[64] = {};
    if (use == LinkUse::Store) {
        EXPECT_EQ(c.lands ? 1 : 0, tvout.TvoutSetDefaultString("New"));
        if (c.lands) {
            EXPECT_EQ("New", contents(lands));
        } else {
            EXPECT_THAT(
                logMessages(),
                ::testing::Contains("TvoutSetDefaultString can't open DEFAULT_STRING_PATH file"));
        }
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(mRoot + fixed)));
    } else if (use == LinkUse::Read) {
        EXPECT_EQ(c.exists ? 1 : 0, tvout.ReadFromFile(fixed.c_str(), buffer, sizeof buffer));
        EXPECT_STREQ(c.exists ? "Earlier" : "", buffer);
    } else {
        tvout.TvoutSetStatus(true);
        tvout.TvoutSetWFDStatus(true);
        tvout.TvoutSetVideoHide(true);
        EXPECT_EQ(1, tvout.TvoutPostVideoHide());
        const auto decodeError = ::testing::Contains("TREVLO : Decoding Error  bpr =5120");
        if (c.exists) {
            EXPECT_THAT(logMessages(), ::testing::Not(decodeError));
        } else {
            EXPECT_THAT(logMessages(), decodeError);
        }
    }
    EXPECT_EQ(outside, outsideTheSandbox()) << "the desktop's files stay as they were";
    EXPECT_EQ(0, host::openDescriptors());
}

INSTANTIATE_TEST_SUITE_P(Links, SandboxLinkTest,
                         ::testing::Combine(::testing::ValuesIn(kLinkCases),
                                            ::testing::Values(LinkUse::Store, LinkUse::Read,
                                                              LinkUse::Cast)),
                         ParamName());

}  // namespace
}  // namespace test
}  // namespace tvout
