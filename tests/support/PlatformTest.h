#pragma once

// Fixtures that build the world a test needs: a fresh host platform with a
// sandbox for device paths ("/data/log" exists), the virtual clock, and the log
// kept in the journal only. TvoutTest adds an interface object.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TvoutInterface.h"
#include "TvoutPeer.h"
#include "host/Host.h"

namespace tvout {
namespace test {

class PlatformTest : public ::testing::Test {
protected:
    PlatformTest();
    ~PlatformTest() override;

    host::Journal& journal() { return host::journal(); }
    host::HdmiService& hdmi() { return host::hdmi(); }
    host::Compositor& compositor() { return host::compositor(); }

    // The host path of a device path inside the sandbox.
    std::string sandboxPath(const std::string& devicePath) const { return mSandbox + devicePath; }
    const std::string& sandbox() const { return mSandbox; }
    // Files of a device path, whole; "" when missing (see fileExists).
    std::string readDeviceFile(const std::string& devicePath) const;
    bool deviceFileExists(const std::string& devicePath) const;
    void writeDeviceFile(const std::string& devicePath, const std::string& bytes) const;

    // Where a test writes pictures worth keeping: $TVOUT_TEST_OUT or the temp folder.
    static std::string outputPath(const std::string& name);

    // Journal lines of one channel after the given index of the whole journal.
    std::vector<std::string> logMessages() { return journal().logMessages(); }

private:
    std::string mSandbox;
};

// The journal starts after the object's construction: a test reads the calls of
// what it does (construction has its own tests, with an object of their own).
class TvoutTest : public PlatformTest {
protected:
    TvoutTest() { journal().clear(); }

    android::TvoutInterface tvout;
    using Peer = android::TvoutInterfacePeer;
};

}  // namespace test
}  // namespace tvout
