// The platform from several threads: it is as safe to call from any thread as a
// device's. One object called from two threads at once has its second lock of the
// overlay refused, which the library logs, so that misuse never loses a post in
// silence; two objects on two threads, and the host controls beside them, simply
// work.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "PlatformTest.h"

namespace tvout {
namespace test {
namespace {

const char kLockRefused[] = "E/Tvout: Overlay surface lock failed, status = -38";

class ThreadsTest : public TvoutTest {
protected:
    ThreadsTest() {
        journal().setLimit(host::Journal::kKeepAll);
        hdmi().setResolution(720);
    }

    static int subtitlePosts() {
        int posts = 0;
        for (const host::LayerInfo& layer : host::compositor().layers())
            if (layer.name == "TvoutSubtitle") posts += layer.posts;
        return posts;
    }

    // Runs `work(i)` on `threads` threads that start together, as near as they can.
    template <typename Work>
    static void together(int threads, Work work) {
        std::atomic<int> ready{0};
        std::vector<std::thread> running;
        for (int i = 0; i < threads; ++i)
            running.emplace_back([&, i] {
                ++ready;
                while (ready.load() < threads) std::this_thread::yield();
                work(i);
            });
        for (std::thread& t : running) t.join();
    }

    static const int kPosts = 300;
};

TEST_F(ThreadsTest, TwoThreadsOnOneObjectNeverLoseAPostSilently) {
    ASSERT_EQ(1, tvout.TvoutSetSubtitleStatus(true));
    const int before = subtitlePosts();
    journal().clear();

    std::atomic<int> results{0};
    together(2, [&](int i) {
        for (int n = 0; n < kPosts; ++n)
            results += tvout.TvoutPostSubtitle(i ? "thread one" : "thread zero", 20);
    });

    EXPECT_EQ(2 * kPosts, results.load()) << "a refused lock still reports the post done";
    int refused = 0;
    for (const std::string& line : journal().logLines()) {
        EXPECT_EQ(kLockRefused, line);
        refused += line == kLockRefused;
    }
    EXPECT_EQ(2 * kPosts, subtitlePosts() - before + refused)
        << "every post reaches the compositor, or its refused lock is logged";
}

// Each object has its own layers: nothing is refused, and the host's controls read
// the compositor and the journal on a third thread meanwhile.
TEST_F(ThreadsTest, ObjectsOnTwoThreadsAndTheHostControlsWorkSideBySide) {
    android::TvoutInterface second;
    ASSERT_EQ(1, tvout.TvoutSetSubtitleStatus(true));
    ASSERT_EQ(1, second.TvoutSetSubtitleStatus(true));
    const int before = subtitlePosts();
    journal().clear();

    std::atomic<bool> posting{true};
    std::atomic<int> wrongSize{0};
    std::thread host([&] {
        while (posting.load()) {
            const host::Image picture = compositor().compose();
            wrongSize += picture.width != 1280 || picture.height != 720;
            (void)journal().size();
        }
    });
    together(2, [&](int i) {
        android::TvoutInterface& object = i ? second : tvout;
        for (int n = 0; n < kPosts; ++n) object.TvoutPostSubtitle(i ? "second" : "first", 20);
    });
    posting = false;
    host.join();

    EXPECT_EQ(2 * kPosts, subtitlePosts() - before);
    EXPECT_THAT(journal().logLines(), ::testing::IsEmpty());
    EXPECT_EQ(0, wrongSize.load());
}

}  // namespace
}  // namespace test
}  // namespace tvout
