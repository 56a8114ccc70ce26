// The sandbox: every device path, the library's and the simulator's alike, is
// mapped by one function, which refuses what would reach outside the sandbox.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PlatformTest.h"
#include "system/Syscalls.h"

namespace tvout {
namespace test {
namespace {

namespace fs = std::filesystem;
using host::PathUse;

// A sandbox inside a folder of the test's own, so that whatever lies beside the
// sandbox is the test's to look at: "outside/secret" and a "victim" file next to
// the sandbox root, and host links inside it that point out.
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
    const char* refusal;  // "" when the path is mapped
};

const MapCase kMapCases[] = {
    {"plain read", "/data/keep", PathUse::Read, ""},
    {"plain write", "/data/log/new/deeper", PathUse::Write, ""},
    {"plain removal", "/data/keep", PathUse::Remove, ""},
    {"dot and empty parts", "/data/./log//x", PathUse::Write, ""},
    {"zero byte", std::string("/..\0", 4), PathUse::Remove, "holds a zero byte"},
    {"zero byte inside", std::string("/data/\0/../victim", 17), PathUse::Read, "holds a zero byte"},
    {"dot dot", "/..", PathUse::Read, "has a .. part"},
    {"dot dot inside", "/data/../../victim", PathUse::Write, "has a .. part"},
    {"relative", "data/keep", PathUse::Read, "does not start with /"},
    {"empty", "", PathUse::Read, "does not start with /"},
    {"the sandbox itself", "/", PathUse::Remove, "is the whole sandbox"},
    {"the sandbox itself, spelt long", "/./", PathUse::Remove, "is the whole sandbox"},
    // A host's links are followed for reading, wherever they lead.
    {"read through a link out", "/data/linked-file", PathUse::Read, ""},
    {"read in a linked folder", "/data/linked-folder/secret", PathUse::Read, ""},
    {"write through a link out", "/data/linked-file", PathUse::Write, "leads out of the sandbox"},
    {"write in a linked folder", "/data/linked-folder/new", PathUse::Write,
     "leads out of the sandbox"},
    // A link to nowhere leads where a write through it would create its file.
    {"write through a link to nowhere out", "/data/dangling", PathUse::Write,
     "leads out of the sandbox"},
    {"write through a link to nowhere in", "/data/dangling-in", PathUse::Write, ""},
    {"write through a link loop", "/data/loop", PathUse::Write,
     "cannot be resolved (a link loop, or too many links)"},
    // A removal takes the link itself, so only the folders it lies in count.
    {"remove a link out", "/data/linked-file", PathUse::Remove, ""},
    {"remove in a linked folder", "/data/linked-folder/secret", PathUse::Remove,
     "leads out of the sandbox"},
};

TEST_F(SandboxTest, DevicePathsAreMappedOrRefusedForTheirUse) {
    for (const MapCase& c : kMapCases) {
        SCOPED_TRACE(c.name);
        std::string host = "unchanged", why;
        const bool mapped = host::mapDevicePath(c.path, c.use, &host, &why);
        EXPECT_EQ(*c.refusal == '\0', mapped) << why;
        if (mapped) {
            EXPECT_EQ(0u, host.find(mRoot + "/")) << host;
        } else {
            EXPECT_EQ(c.refusal, why);
            EXPECT_EQ("unchanged", host);
        }
    }
}

TEST_F(SandboxTest, TheLibrarysOwnPathsCannotLeaveTheSandbox) {
    const std::vector<std::string> before = outsideTheSandbox();
    char buffer[64] = {};
    for (const char* path : {"/..", "/../victim", "/data/../../outside/secret"}) {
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
    // Refused before anything was opened, and the journal says why.
    EXPECT_THAT(journal().sysCalls(), ::testing::Each(::testing::HasSubstr(" (refused: ")));
    EXPECT_THAT(journal().sysCalls(),
                ::testing::Contains("open(\"/../victim\") = -1 (refused: has a .. part)"));
    EXPECT_THAT(journal().sysCalls(),
                ::testing::Contains(
                    "open(\"/data/linked-file\") = -1 (refused: leads out of the sandbox)"));
    EXPECT_EQ(0, host::openDescriptors());
    EXPECT_EQ(0, host::openStreams());
}

TEST_F(SandboxTest, AHostsLinkIsReadThroughAndRemovedItself) {
    char buffer[64] = {};
    EXPECT_EQ(1, tvout.ReadFromFile("/data/linked-file", buffer, sizeof buffer));
    EXPECT_STREQ("secret", buffer);

    EXPECT_EQ(-1, android::sys::unlink("/data/linked-folder/secret"));
    EXPECT_EQ(0, android::sys::unlink("/data/linked-file"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(mRoot + "/data/linked-file")));
    EXPECT_EQ("secret", contents(mFolder + "/outside/secret"));
}

}  // namespace
}  // namespace test
}  // namespace tvout
