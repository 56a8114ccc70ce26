// The files the library reads at its fixed device paths, the default message and
// the cast image: a FIFO planted there by another process is a missing file, and
// the call that reads it returns at once instead of waiting for a writer.

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "PlatformTest.h"

namespace tvout {
namespace test {
namespace {

using ::testing::Contains;

class FixedPathTest : public TvoutTest {
protected:
    // A call that still waited would be killed here rather than hang the run.
    void SetUp() override { ::alarm(20); }
    void TearDown() override { ::alarm(0); }
};

TEST_F(FixedPathTest, AFifoAtAFixedPathIsAMissingFileAndTheCallReturnsAtOnce) {
    struct Case {
        const char* path;
        std::function<int(android::TvoutInterface&)> call;
        const char* line;  // the missing file's failure line
    };
    const Case kCases[] = {
        {"/data/log/TvoutString.txt",
         [](android::TvoutInterface& t) {
             t.TvoutSetSuspendStatus(true);
             return t.TvoutPostSuspend(nullptr);
         },
         "Can't open /data/log/TvoutString.txt file. fd : -1"},
        {"/data/video_player_tarvisle_cast.png",
         [](android::TvoutInterface& t) {
             t.TvoutSetStatus(true);
             t.TvoutSetWFDStatus(true);
             t.TvoutSetVideoHide(true);
             return t.TvoutPostVideoHide();
         },
         "TREVLO : Decoding Error  bpr =5120"},
    };
    hdmi().setResolution(1080);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(0, ::mkfifo(sandboxPath(c.path).c_str(), 0666));
        journal().clear();

        EXPECT_EQ(1, c.call(tvout));

        EXPECT_THAT(journal().logMessages(), Contains(c.line));
        EXPECT_EQ(0, host::openDescriptors());
    }
}

}  // namespace
}  // namespace test
}  // namespace tvout
