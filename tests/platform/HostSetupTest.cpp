// The host platform's set-up for a host program: the sandbox it starts with.

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>

#include "PlatformTest.h"
#include "system/Syscalls.h"

namespace tvout {
namespace test {
namespace {

class HostSetupTest : public PlatformTest {
protected:
    ~HostSetupTest() override { unsetenv("TVOUT_ROOT"); }

    static std::string hostPath(const std::string& devicePath) {
        std::string host, why;
        EXPECT_TRUE(host::mapDevicePath(devicePath, host::PathUse::Read, &host, &why)) << why;
        return host;
    }
};

TEST_F(HostSetupTest, TvoutRootIsTheSandboxUntilTheProgramSetsOne) {
    const std::string envRoot = sandbox() + "/env";
    ASSERT_EQ(0, mkdir(envRoot.c_str(), 0755));
    ASSERT_EQ(0, mkdir((envRoot + "/data").c_str(), 0755));
    ASSERT_EQ(0, setenv("TVOUT_ROOT", (envRoot + "//").c_str(), 1));

    host::resetHost();
    EXPECT_EQ(envRoot, host::sandboxRoot());
    int fd = android::sys::open("/data/x.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    android::sys::close(fd);
    struct stat st;
    EXPECT_EQ(0, stat((envRoot + "/data/x.txt").c_str(), &st));

    // The program's own choice wins, "" (device paths as given) included.
    host::setSandboxRoot(sandbox());
    EXPECT_EQ(sandbox(), host::sandboxRoot());
    host::setSandboxRoot("");
    EXPECT_EQ("/data/x.txt", hostPath("/data/x.txt"));

    unsetenv("TVOUT_ROOT");
    host::resetHost();
    EXPECT_EQ("", host::sandboxRoot());
}

TEST_F(HostSetupTest, RelativeTvoutRootIsTakenFromTheFolderAtTheStart) {
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    ASSERT_EQ(0, chdir(sandbox().c_str()));
    ASSERT_EQ(0, setenv("TVOUT_ROOT", "rel", 1));
    host::resetHost();
    ASSERT_EQ(0, chdir(cwd));
    EXPECT_EQ(sandbox() + "/rel/data/log/a", hostPath("/data/log/a"));
}

}  // namespace
}  // namespace test
}  // namespace tvout
