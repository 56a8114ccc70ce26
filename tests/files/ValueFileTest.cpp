// The value writer: one character, 48 plus the value, into a host-named file.

#include <climits>
#include <filesystem>
#include <string>

#include "PlatformTest.h"

namespace tvout {
namespace test {
namespace {

using host::FaultMode;
using host::FaultPoint;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace fs = std::filesystem;

const char kValuePath[] = "/data/log/gpu_lock";

// Each test calls TvoutSetGpuLock on the fixture's tvout object, then compares its result, the
// bytes in the sandbox file and what the journal recorded. The journal is cleared just before a
// call where the test compares exact lines, so that setup or an earlier round leaves nothing in
// them.
class GpuLockTest : public TvoutTest {};

TEST_F(GpuLockTest, WritesOneCharacterOfCode48PlusValue) {
    // The sum of 48 and the value is written as one raw byte, not as decimal text: 9 gives 57, the
    // digit "9", while 10 gives 58, a colon. The accepted range is therefore -48 to 207, for codes
    // 0 to 255. The zero byte needs the counted string constructor, since a plain literal would
    // end at it and compare as empty.
    struct Case {
        int value;
        std::string bytes;
    };
    const Case cases[] = {
        {0, "0"},
        {1, "1"},
        {9, "9"},
        {10, ":"},
        {-48, std::string(1, '\0')},  // the lowest code that fits a byte
        {207, "\xff"},                // the highest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Longer old contents are put back each round, so the comparison below also shows that the
        // file is cut to the single new byte.
        writeDeviceFile(kValuePath, "old contents");
        journal().clear();
        EXPECT_EQ(1, tvout.TvoutSetGpuLock(kValuePath, c.value));
        EXPECT_EQ(c.bytes, readDeviceFile(kValuePath));
        EXPECT_THAT(journal().logLines(), IsEmpty());
    }
    EXPECT_EQ(0, host::openStreams());
}

TEST_F(GpuLockTest, CodeOutsideOneByteIsRefusedWithoutTouchingTheFile) {
    // The pairs sit just past each end: 208 makes 256 and -49 makes -1. INT_MAX - 47 is the
    // smallest value whose sum with 48 overflows an int, so the range has to be checked without
    // relying on that sum.
    for (int value : {208, -49, 1000, -1000, INT_MAX, INT_MAX - 47, INT_MIN, INT_MIN + 1}) {
        SCOPED_TRACE(value);
        writeDeviceFile(kValuePath, "kept");
        journal().clear();
        EXPECT_EQ(0, tvout.TvoutSetGpuLock(kValuePath, value));
        EXPECT_EQ("kept", readDeviceFile(kValuePath));
        EXPECT_THAT(journal().logLines(),
                    ElementsAre("E/Tvout: Write to /data/log/gpu_lock Failed"));
        // No system call at all means the value is refused before the file is opened; an open that
        // truncates would already have lost "kept".
        EXPECT_THAT(journal().sysCalls(), IsEmpty());
    }
}

TEST_F(GpuLockTest, FileThatCannotBeOpenedIsReported) {
    fs::create_directories(sandboxPath("/data/log/folder"));
    // A path of over a million characters, far past what the platform opens. Just the number of
    // log lines and the start of the line are checked for it, which leaves open how much of the
    // path the log keeps.
    const std::string longPath = "/data/log/" + std::string(1 << 20, 'p');
    for (const std::string& path :
         {std::string("/data/nowhere/gpu_lock"), std::string("/data/log/folder")}) {
        SCOPED_TRACE(path);
        journal().clear();
        EXPECT_EQ(0, tvout.TvoutSetGpuLock(path.c_str(), 1));
        EXPECT_THAT(journal().logLines(), ElementsAre("E/Tvout: Can't open file : " + path));
    }
    journal().clear();
    EXPECT_EQ(0, tvout.TvoutSetGpuLock(longPath.c_str(), 1));
    ASSERT_EQ(1u, journal().logLines().size());
    EXPECT_EQ(0u, journal().logLines()[0].find("E/Tvout: Can't open file : /data/log/ppp"));
    EXPECT_TRUE(fs::is_directory(sandboxPath("/data/log/folder")));

    // Permissions do not stop root; an open refused by the platform stands in.
    host::setFault(FaultPoint::FileOpen, FaultMode::Once, kValuePath);
    // The fault set above is armed for one open of this path, whose folder exists, so the refusal
    // can come from nothing else.
    journal().clear();
    EXPECT_EQ(0, tvout.TvoutSetGpuLock(kValuePath, 1));
    EXPECT_THAT(journal().logLines(), ElementsAre("E/Tvout: Can't open file : /data/log/gpu_lock"));
}

TEST_F(GpuLockTest, PathIsTakenAsBytes) {
    journal().clear();
    // An empty path goes as far as the open and fails there, which leaves nothing after the colon
    // in the log line.
    EXPECT_EQ(0, tvout.TvoutSetGpuLock("", 1));
    EXPECT_THAT(journal().logLines(), ElementsAre("E/Tvout: Can't open file : "));

    // File names are bytes: one that is no UTF-8 is written like any other.
    EXPECT_EQ(1, tvout.TvoutSetGpuLock("/data/log/\xff\xfe", 2));
    EXPECT_EQ("2", readDeviceFile("/data/log/\xff\xfe"));
}

TEST_F(GpuLockTest, NullPathWritesNothing) {
    EXPECT_EQ(0, tvout.TvoutSetGpuLock(nullptr, 1));
    // Unlike the empty path, a null one must be caught before any system call. One log line is
    // required, but its wording is left open.
    EXPECT_THAT(journal().sysCalls(), IsEmpty());
    EXPECT_EQ(1u, journal().logLines().size());
}

TEST_F(GpuLockTest, FailedCharacterWriteIsReportedAndTheStreamClosed) {
    host::setFault(FaultPoint::FileWrite, FaultMode::Once, kValuePath);

    EXPECT_EQ(0, tvout.TvoutSetGpuLock(kValuePath, 1));

    EXPECT_THAT(journal().logLines(), ElementsAre("E/Tvout: Write to /data/log/gpu_lock Failed"));
    // The early return after a failed write must still close the stream.
    EXPECT_EQ(0, host::openStreams());
}

// The character sits in the stream's buffer until the close; a file that refuses
// it then must not be reported as written.
TEST_F(GpuLockTest, RefusalAtTheCloseIsAFailure) {
    host::mapPath(kValuePath, "/dev/full");
    EXPECT_EQ(0, tvout.TvoutSetGpuLock(kValuePath, 1));
    EXPECT_THAT(journal().logLines(), ElementsAre("E/Tvout: Write to /data/log/gpu_lock Failed"));
    // Without this the second half would still write to /dev/full, and the failure could not be
    // pinned on the close.
    host::clearPathMaps();

    journal().clear();
    host::setFault(FaultPoint::FileClose, FaultMode::Once, kValuePath);
    EXPECT_EQ(0, tvout.TvoutSetGpuLock(kValuePath, 1));
    EXPECT_THAT(journal().logLines(), ElementsAre("E/Tvout: Write to /data/log/gpu_lock Failed"));
    EXPECT_EQ(0, host::openStreams());
}

}  // namespace
}  // namespace test
}  // namespace tvout
