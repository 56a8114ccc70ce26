// The sandbox: every device path, the library's and the simulator's alike, is
// mapped by one function, which walks it as a device would under its own root,
// so that nothing reaches outside the sandbox and every link means what it
// means on a device.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
    EXPECT_THAT(journal().sysCalls(), ::testing::Contains("open(\"/data/chain41/l0\") = -1"));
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
                ::testing::Contains("open(\"/../victim\") = -1 (refused: has a .. part)"));
    EXPECT_THAT(journal().sysCalls(), ::testing::Contains("open(\"/data/linked-file\") = -1"));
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
