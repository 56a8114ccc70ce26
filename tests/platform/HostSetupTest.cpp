// The host platform's set-up for a host program: the sandbox it starts with, the
// host's own when none is chosen, and "/" for the real paths.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PlatformTest.h"
#include "system/Syscalls.h"

namespace tvout {
namespace test {
namespace {

namespace fs = std::filesystem;

class HostSetupTest : public TvoutTest {
protected:
    ~HostSetupTest() override {
        unsetenv("TVOUT_ROOT");
        unsetenv("TMPDIR");
    }

    static std::string hostPath(const std::string& devicePath,
                                host::PathUse use = host::PathUse::Read) {
        std::string host, why;
        EXPECT_TRUE(host::mapDevicePath(devicePath, use, &host, &why)) << why;
        return host;
    }
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The folders the host's own sandbox may be made in: a temporary folder of
    // the test's own, so that what it holds is the test's to look at.
    std::string privateTemp() {
        const std::string temp = sandbox() + "/temp";
        fs::create_directories(temp);
        setenv("TMPDIR", temp.c_str(), 1);
        return temp;
    }
    static std::vector<std::string> namesIn(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        return names;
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

    // The program's own choice wins.
    host::setSandboxRoot(sandbox());
    EXPECT_EQ(sandbox(), host::sandboxRoot());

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

// A program that names a relative sandbox keeps it where it named it, wherever
// it goes afterwards (a service goes to "/" as it daemonises); where the folder
// cannot be told, there is no sandbox rather than one that moves with the process.
TEST_F(HostSetupTest, RelativeSandboxIsTakenFromTheFolderWhenSet) {
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    ASSERT_EQ(0, chdir(sandbox().c_str()));
    host::setSandboxRoot("./rel/");
    ASSERT_EQ(0, chdir("/"));
    EXPECT_EQ(sandbox() + "/rel", host::sandboxRoot());
    EXPECT_EQ(1, tvout.TvoutSetDefaultString("kept"));
    EXPECT_EQ("kept", contents(sandbox() + "/rel/data/log/TvoutString.txt"));

    // Named by the program or by TVOUT_ROOT on a reset, in a folder that is gone.
    const std::string gone = sandbox() + "/gone";
    ASSERT_EQ(0, mkdir(gone.c_str(), 0755));
    ASSERT_EQ(0, chdir(gone.c_str()));
    ASSERT_EQ(0, rmdir(gone.c_str()));
    for (const bool fromEnvironment : {false, true}) {
        SCOPED_TRACE(fromEnvironment ? "TVOUT_ROOT" : "setSandboxRoot");
        if (fromEnvironment) {
            ASSERT_EQ(0, setenv("TVOUT_ROOT", "rel", 1));
            host::resetHost();
            host::setLogToStderr(false);
        } else {
            host::setSandboxRoot("rel");
        }
        EXPECT_EQ("rel", host::sandboxRoot());
        std::string host, why;
        EXPECT_FALSE(host::mapDevicePath("/data/log/a", host::PathUse::Read, &host, &why));
        EXPECT_EQ(std::string("has no sandbox: ") + (fromEnvironment ? "TVOUT_ROOT=" : "") +
                      "rel cannot be made absolute (the current folder has been removed)",
                  why);
        journal().clear();
        EXPECT_EQ(0, tvout.TvoutSetDefaultString("lost"));
        EXPECT_THAT(journal().sysCalls(),
                    ::testing::Contains(::testing::HasSubstr("(refused: has no sandbox: ")));
    }
    ASSERT_EQ(0, chdir(cwd));
}

// A path the sandbox cannot resolve says what failed, not a link loop it lacks.
TEST_F(HostSetupTest, AnUnresolvablePathSaysWhy) {
    host::setSandboxRoot(sandbox());
    std::string host, why;
    EXPECT_FALSE(host::mapDevicePath("/data/" + std::string(300, 'x') + "/y", host::PathUse::Write,
                                     &host, &why));
    EXPECT_EQ("cannot be resolved (too long)", why);
}

// A fresh process that leaves its folder before its first call to the library and
// then stores a message: what a daemon does. It runs when this test program is
// started with TVOUT_TEST_FRESH_PROCESS set, before any test and before main, so
// that nothing of the platform is used before it leaves its folder.
[[maybe_unused]] const bool kFreshProcessRan = [] {
    const char* which = std::getenv("TVOUT_TEST_FRESH_PROCESS");
    if (!which || std::string(which) != "StoresAfterLeavingItsFolder") return false;
    if (chdir("/") != 0) std::_Exit(3);
    host::setLogToStderr(false);
    int stored = 0;
    {
        android::TvoutInterface tvout;
        stored = tvout.TvoutSetDefaultString("kept");
    }
    std::printf("store = %d, root = %s\n", stored, host::sandboxRoot().c_str());
    std::fflush(stdout);
    std::_Exit(stored == 1 ? 0 : 1);
}();

// A fresh process whose first device paths are opened by many threads at once.
[[maybe_unused]] const bool kFreshThreadsRan = [] {
    const char* which = std::getenv("TVOUT_TEST_FRESH_PROCESS");
    if (!which || std::string(which) != "OpensOnManyThreadsAtOnce") return false;
    host::setLogToStderr(false);
    const int kThreads = 16;
    std::atomic<int> ready{0}, failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            const std::string path = "/data/log/t" + std::to_string(i);
            const int fd = android::sys::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0)
                ++failed;
            else
                android::sys::close(fd);
        });
    for (std::thread& t : threads) t.join();
    std::printf("%d of %d opens failed\n", failed.load(), kThreads);
    std::fflush(stdout);
    std::_Exit(failed.load() == 0 ? 0 : 1);
}();

// This test program again as a fresh process in `cwd` with TVOUT_ROOT=`root`,
// running the fresh-process case `name` above, its output and errors in the files
// given. Its exit status.
int runFreshProcess(const std::string& name, const std::string& cwd, const std::string& root,
                    const std::string& outFile, const std::string& errFile) {
    std::vector<std::string> words;
    for (const char* w : std::initializer_list<const char*>{TVOUT_EMULATOR_ARGV nullptr})
        if (w) words.push_back(w);
    words.push_back(fs::read_symlink("/proc/self/exe").string());
    words.push_back("--gtest_filter=-*");  // a case that does not run must not run the tests
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        setenv("TVOUT_ROOT", root.c_str(), 1);
        setenv("TVOUT_TEST_FRESH_PROCESS", name.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// TVOUT_ROOT is taken before main: a program that leaves its folder before its
// first call keeps its files where it was started.
TEST_F(HostSetupTest, TvoutRootIsTakenWhenTheProgramStarts) {
    const std::string started = sandbox() + "/started";
    const std::string out = sandbox() + "/out.txt", err = sandbox() + "/err.txt";
    ASSERT_TRUE(fs::create_directory(started));
    EXPECT_EQ(0, runFreshProcess("StoresAfterLeavingItsFolder", started, "envroot", out, err))
        << contents(out) << contents(err);
    EXPECT_THAT(contents(out), ::testing::HasSubstr("store = 1, root = " + started + "/envroot\n"));
    EXPECT_EQ("kept", contents(started + "/envroot/data/log/TvoutString.txt"));
}

// With no sandbox chosen, the device's files land in a private folder of the
// process, never at the device paths of the desktop: the store, the value
// writer and the reader all work there, as on a device.
TEST_F(HostSetupTest, WithoutASandboxTheHostUsesItsOwn) {
    const std::string temp = privateTemp();
    host::setSandboxRoot("");
    EXPECT_TRUE(namesIn(temp).empty()) << "made before any device path was used";

    EXPECT_EQ(1, tvout.TvoutSetDefaultString("Back soon"));
    EXPECT_EQ(1, tvout.TvoutSetGpuLock("/data/log/gpu_lock", 3));
    char text[32] = {};
    EXPECT_EQ(1, tvout.ReadFromFile("/data/log/TvoutString.txt", text, sizeof text));
    EXPECT_STREQ("Back soon", text);

    const std::vector<std::string> made = namesIn(temp);
    ASSERT_EQ(1u, made.size());
    const std::string own = temp + "/" + made[0];
    EXPECT_EQ(0u, made[0].rfind("tvout-host-", 0)) << made[0];
    EXPECT_EQ("Back soon", contents(own + "/data/log/TvoutString.txt"));
    EXPECT_EQ("3", contents(own + "/data/log/gpu_lock"));
    EXPECT_EQ(fs::perms::owner_all, fs::status(own).permissions());
    EXPECT_EQ(own + "/data/x", hostPath("/data/x", host::PathUse::Write));
    // Its refusals are a sandbox's: nothing leads out of it.
    std::string host, why;
    EXPECT_FALSE(host::mapDevicePath("/data/../etc/passwd", host::PathUse::Read, &host, &why));
    EXPECT_EQ("has a .. part", why);
}

// realpath and readlink map as every other call does, in the host's own sandbox
// and with the real paths alike: the library follows a link at its message file
// through them. The link's text is a device path, given back as written.
TEST_F(HostSetupTest, LinksAreFollowedInTheHostsOwnSandboxAndTheRealPaths) {
    privateTemp();
    for (const char* root : {"", "/"}) {
        SCOPED_TRACE(std::string("root \"") + root + "\"");
        host::setSandboxRoot(root);
        const std::string device = *root ? sandbox() + "/data/log" : "/data/log";
        const std::string folder = hostPath(device);
        fs::create_symlink(device + "/target", folder + "/link");
        char text[PATH_MAX] = {};
        const ssize_t n = android::sys::readlink((device + "/link").c_str(), text, sizeof text);
        EXPECT_EQ(device + "/target", std::string(text, n > 0 ? size_t(n) : 0));
        char resolved[PATH_MAX] = {};
        EXPECT_NE(nullptr, android::sys::realpath(device.c_str(), resolved));
        EXPECT_EQ(*root ? fs::canonical(folder).string() : device, resolved);
    }
}

// When the host's own sandbox cannot be made, every device path is refused: the
// calls fail as the library reports them, and nothing falls back to the real paths.
TEST_F(HostSetupTest, WithoutRoomForItsOwnSandboxDevicePathsAreRefused) {
    setenv("TMPDIR", (sandbox() + "/missing").c_str(), 1);
    host::setSandboxRoot("");
    std::string host, why;
    EXPECT_FALSE(host::mapDevicePath("/data/log/a", host::PathUse::Read, &host, &why));
    EXPECT_THAT(why, ::testing::StartsWith("has no sandbox"));
    EXPECT_EQ(0, tvout.TvoutSetGpuLock("/data/log/gpu_lock", 1));
    EXPECT_THAT(journal().logLines(),
                ::testing::ElementsAre("E/Tvout: Can't open file : /data/log/gpu_lock"));
    EXPECT_FALSE(fs::exists(sandbox() + "/missing"));
}

// Made once, told once, removed when the process that made it exits, and not by
// a forked child that exits.
TEST_F(HostSetupTest, TheHostsOwnSandboxIsToldOnceAndRemovedAtExit) {
    const std::string temp = privateTemp();
    const std::string err = sandbox() + "/stderr.txt";
    fflush(stderr);
    const pid_t maker = fork();
    ASSERT_GE(maker, 0);
    if (maker == 0) {
        const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        host::setLogToStderr(true);
        host::setSandboxRoot("");
        const std::string own = hostPath("/data/log/a").substr(0, temp.size() + 18);
        hostPath("/data/log/b", host::PathUse::Write);
        const pid_t child = fork();
        if (child == 0) std::exit(0);
        int status = 0;
        waitpid(child, &status, 0);
        // Still there after the child's exit.
        std::exit(fs::is_directory(own + "/data/log") ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(maker, waitpid(maker, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the sandbox went with a forked child's exit";
    EXPECT_TRUE(namesIn(temp).empty()) << "the host's own sandbox outlived its process";

    std::istringstream lines(contents(err));
    std::vector<std::string> told;
    for (std::string line; std::getline(lines, line);) told.push_back(line);
    ASSERT_EQ(1u, told.size()) << contents(err);
    EXPECT_THAT(told[0], ::testing::StartsWith("tvout host: device paths (/data/...) are under " +
                                               temp + "/tvout-host-"));
    EXPECT_THAT(told[0], ::testing::HasSubstr("TVOUT_ROOT=/ uses them as given"));
}

// "/" asks for the real paths, for writes and removals as for reads, whether the
// program or TVOUT_ROOT says it; no folder is made for it.
TEST_F(HostSetupTest, RootSlashMeansTheRealPaths) {
    const std::string real = sandbox() + "/real";
    ASSERT_TRUE(fs::create_directory(real));
    for (const bool fromEnvironment : {false, true}) {
        SCOPED_TRACE(fromEnvironment ? "TVOUT_ROOT=/" : "setSandboxRoot(\"/\")");
        if (fromEnvironment) {
            ASSERT_EQ(0, setenv("TVOUT_ROOT", "/", 1));
            host::resetHost();
            host::setLogToStderr(false);
        } else {
            host::setSandboxRoot("//");
        }
        EXPECT_EQ("/", host::sandboxRoot());
        EXPECT_EQ(real + "/v", hostPath(real + "/v", host::PathUse::Write));

        EXPECT_EQ(1, tvout.TvoutSetGpuLock((real + "/v").c_str(), 7));
        EXPECT_EQ("7", contents(real + "/v"));
        FILE* f = android::sys::fopen((real + "/w").c_str(), "w");
        ASSERT_NE(nullptr, f);
        android::sys::fclose(f);
        char text[8] = {};
        EXPECT_EQ(1, tvout.ReadFromFile((real + "/v").c_str(), text, sizeof text));
        EXPECT_STREQ("7", text);
        EXPECT_EQ(0, android::sys::unlink((real + "/v").c_str()));
        EXPECT_EQ(0, android::sys::unlink((real + "/w").c_str()));
        EXPECT_TRUE(namesIn(real).empty());
        std::string host, why;
        EXPECT_FALSE(
            host::mapDevicePath(std::string("/data\0x", 7), host::PathUse::Read, &host, &why));
        EXPECT_EQ("holds a zero byte", why);
    }
}

// A chosen sandbox gets the folders a device always has: a fresh folder works
// at once, whether TVOUT_ROOT or the program names it.
TEST_F(HostSetupTest, AChosenSandboxGetsTheStandingFolders) {
    for (const bool fromEnvironment : {false, true}) {
        SCOPED_TRACE(fromEnvironment ? "TVOUT_ROOT" : "setSandboxRoot");
        const std::string fresh =
            sandbox() + (fromEnvironment ? "/fresh-env" : "/fresh-program") + "/device";
        if (fromEnvironment) {
            ASSERT_EQ(0, setenv("TVOUT_ROOT", fresh.c_str(), 1));
            host::resetHost();
            host::setLogToStderr(false);
        } else {
            host::setSandboxRoot(fresh);
        }
        EXPECT_TRUE(fs::is_directory(fresh + "/data/log"));
        EXPECT_EQ(1, tvout.TvoutSetDefaultString("Back soon"));
        EXPECT_EQ("Back soon", contents(fresh + "/data/log/TvoutString.txt"));
        EXPECT_EQ(1, tvout.TvoutSetGpuLock("/data/log/gpu_lock", 1));
    }
    // Only when chosen: a folder removed afterwards is the test's to miss.
    fs::remove_all(sandbox() + "/fresh-env/device/data/log");
    EXPECT_EQ(0, tvout.TvoutSetDefaultString("Gone"));
}

// Threads that first touch a fresh TVOUT_ROOT at the same moment all find its
// standing folders: none is handed the root before data/log is there. Each run
// is a fresh process, as only a process's first device path makes the folders.
TEST_F(HostSetupTest, ThreadsFirstUsingTheSandboxTogetherAllFindItsFolders) {
    const std::string out = sandbox() + "/out.txt", err = sandbox() + "/err.txt";
    for (int run = 0; run < 10; ++run) {
        const std::string root = sandbox() + "/together" + std::to_string(run);
        ASSERT_EQ(0, runFreshProcess("OpensOnManyThreadsAtOnce", sandbox(), root, out, err))
            << "run " << run << ": " << contents(out) << contents(err);
    }
}

}  // namespace
}  // namespace test
}  // namespace tvout
