/*
 * Gives each test a freshly reset host and a temporary folder that stands in for the device's file
 * system. The constructor makes the folder and hands it to the host, the file helpers map device
 * paths into it, and the destructor removes it.
 */
#include "PlatformTest.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tvout {
namespace test {

namespace fs = std::filesystem;

PlatformTest::PlatformTest() {
    host::resetHost();
    // Tests read what a case did whole; a bound on the journal would cut a long
    // case's start off without a word.
    host::journal().setLimit(host::Journal::kKeepAll);
    host::setLogToStderr(false);
    host::setVirtualClock(true);
    // mkdtemp fills in the X's in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/tvout-test-XXXXXX";
    char* dir = mkdtemp(pattern);
    if (!dir) {
        ADD_FAILURE() << "cannot make a sandbox folder";
        // `mSandbox` stays empty here, which tells the destructor that there is no folder to
        // remove.
        return;
    }
    mSandbox = dir;
    fs::create_directories(mSandbox + "/data/log");
    host::setSandboxRoot(mSandbox);
}

PlatformTest::~PlatformTest() {
    host::setSandboxRoot("");
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    if (!mSandbox.empty()) fs::remove_all(mSandbox, ec);
}

std::string PlatformTest::readDeviceFile(const std::string& devicePath) const {
    std::ifstream in(sandboxPath(devicePath), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool PlatformTest::deviceFileExists(const std::string& devicePath) const {
    return fs::exists(sandboxPath(devicePath));
}

void PlatformTest::writeDeviceFile(const std::string& devicePath, const std::string& bytes) const {
    // An ofstream does not create missing folders, so they are made first.
    fs::create_directories(fs::path(sandboxPath(devicePath)).parent_path());
    std::ofstream out(sandboxPath(devicePath), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string PlatformTest::outputPath(const std::string& name) {
    const char* dir = std::getenv("TVOUT_TEST_OUT");
    std::string base = dir && *dir ? dir : "/tmp/tvout-test-out";
    std::error_code ec;
    fs::create_directories(base, ec);
    return base + "/" + name;
}

}  // namespace test
}  // namespace tvout
