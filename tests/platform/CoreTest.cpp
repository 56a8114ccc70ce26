// The platform's core: strong references, the log, the system calls with their
// sandbox, the hot-plug driver and the virtual clock.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "PlatformTest.h"
#include "TvoutInterface.h"
#include "cutils/atomic.h"
#include "cutils/log.h"
#include "cutils/memory.h"
#include "host/Vector.h"
#include "system/Syscalls.h"
#include "system/hpd.h"
#include "utils/RefBase.h"

// The reference tests compare the address of an object after it is gone, on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif

namespace tvout {
namespace test {
namespace {

using android::sp;
using host::RefOp;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A RefBase that says when it goes.
class Counted : public android::RefBase {
public:
    // The counter belongs to the test and must outlive the object, since the destructor writes to
    // it. It counts rather than flags, so an object destroyed twice would show as 2.
    explicit Counted(int* gone) : mGone(gone) {}
    ~Counted() override { ++*mGone; }

private:
    const char* refTypeName() const override { return "Counted"; }
    int* mGone;
};

// Addresses as numbers: some of the objects are gone by the time they are compared.
struct RefStep {
    RefOp op;
    uintptr_t object;
    // The address of the reference that took or dropped the count, which tells apart two holders
    // of the same object.
    uintptr_t id;
};

uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Copies what the journal holds since it was last cleared. Tests therefore clear it after their
// setup, so that only the steps under test are compared.
std::vector<RefStep> refSteps() {
    std::vector<RefStep> out;
    for (const auto& e : host::journal().refEvents())
        out.push_back({e.refOp, addr(e.object), addr(e.id)});
    return out;
}

// Takes plain pointers and turns them into numbers itself, so a test can name the object and the
// holder by address without reading either of them.
MATCHER_P3(IsRef, op, object, id, "") {
    return arg.op == op && arg.object == addr(object) && arg.id == addr(id);
}

class StrongReferenceTest : public PlatformTest {};

TEST_F(StrongReferenceTest, AssignmentTakesTheNewReferenceBeforeDroppingTheOld) {
    // Declared before the reference, so they are destroyed after it: the object still held at the
    // end of the test writes to its counter on the way out.
    int goneA = 0, goneB = 0;
    Counted* b = new Counted(&goneB);
    sp<Counted> ref = new Counted(&goneA);
    // Kept as an untyped address because the object is gone when the steps are compared.
    const void* aAddress = ref.get();
    journal().clear();

    ref = b;

    // Both steps carry the address of ref as their holder. The increment on the new object has to
    // come first: were the old one dropped first, its destructor could release the last hold on
    // the new one.
    EXPECT_THAT(refSteps(), ElementsAre(IsRef(RefOp::IncStrong, b, &ref),
                                        IsRef(RefOp::DecStrong, aAddress, &ref)));
    EXPECT_EQ(1, goneA);
    EXPECT_EQ(0, goneB);
    EXPECT_EQ(b, ref.get());
}

// With a count of 1, dropping before taking would destroy the object and then take a reference on
// what is gone. Taking first moves the count 1, 2, 1.
TEST_F(StrongReferenceTest, SelfAssignmentKeepsTheObjectAlive) {
    int gone = 0;
    sp<Counted> ref = new Counted(&gone);
    Counted* raw = ref.get();
    journal().clear();

    // Spelled through a reference so that the compiler's self-assignment warning
    // does not fire on what the test means to do.
    sp<Counted>& same = ref;
    ref = same;
    // The raw pointer goes through a different assignment from the reference above, and needs the
    // same order.
    ref = raw;

    EXPECT_EQ(0, gone);
    EXPECT_EQ(raw, ref.get());
    EXPECT_EQ(1, raw->getStrongCount());
    EXPECT_THAT(
        refSteps(),
        ElementsAre(IsRef(RefOp::IncStrong, raw, &ref), IsRef(RefOp::DecStrong, raw, &ref),
                    IsRef(RefOp::IncStrong, raw, &ref), IsRef(RefOp::DecStrong, raw, &ref)));
}

TEST_F(StrongReferenceTest, ClearAndDestructionDropThroughTheHolder) {
    int gone = 0;
    Counted* created = new Counted(&gone);
    const void* raw = created;
    // The first holder lives on the heap so that the test can end its life at a chosen moment,
    // while the second stays in scope.
    auto first = std::make_unique<sp<Counted>>(created);
    sp<Counted> second = *first;
    journal().clear();

    second.clear();
    second.clear();  // empty: nothing
    EXPECT_EQ(0, gone);
    // Read before the reset, since first.get() is null afterwards and the holder's address is
    // needed for the comparison.
    const void* firstId = first.get();
    // Destroying the holder drops the last reference: the count went from 2 to 1 with
    // second.clear() and reaches 0 here.
    first.reset();

    EXPECT_EQ(1, gone);
    EXPECT_THAT(refSteps(), ElementsAre(IsRef(RefOp::DecStrong, raw, &second),
                                        IsRef(RefOp::DecStrong, raw, firstId)));
}

TEST_F(StrongReferenceTest, AssigningNothingDropsTheOldOnly) {
    int gone = 0;
    sp<Counted> ref = new Counted(&gone);
    const void* raw = ref.get();
    journal().clear();
    ref = nullptr;
    EXPECT_EQ(1, gone);
    // Assigning null has nothing to take, so a single decrement is recorded and no increment.
    EXPECT_THAT(refSteps(), ElementsAre(IsRef(RefOp::DecStrong, raw, &ref)));
}

class JournalTest : public PlatformTest {
protected:
    // What a program that never touched the journal has: the default limit.
    JournalTest() { host::resetHost(); }
};

TEST_F(JournalTest, KeepsTheNewestEntriesUpToItsLimitAndCountsTheOthers) {
    const size_t limit = host::Journal::kDefaultLimit;
    ASSERT_EQ(limit, journal().limit());
    // Each entry's text is its own number, so the tests below can tell which entries were kept.
    // Ten more than fit are recorded, so 0 to 9 are the ones lost.
    for (size_t i = 0; i < limit + 10; ++i) journal().record(host::Channel::Sys, std::to_string(i));

    EXPECT_EQ(limit, journal().size());
    EXPECT_EQ(10u, journal().dropped());
    std::vector<std::string> lines = journal().traceLines();
    // Once entries were dropped, the trace starts with one extra line that says how many, so the
    // oldest kept entry, number 10, is at index 1.
    ASSERT_EQ(limit + 1, lines.size());
    EXPECT_EQ("journal: 10 earlier entries dropped", lines.front());
    EXPECT_EQ("sys: 10", lines[1]);
    EXPECT_EQ("sys: " + std::to_string(limit + 9), lines.back());

    // A lower limit drops the oldest at once; keeping all drops nothing more.
    journal().setLimit(2);
    EXPECT_THAT(journal().sysCalls(),
                ElementsAre(std::to_string(limit + 8), std::to_string(limit + 9)));
    // Lowering the limit from limit to 2 drops limit - 2 more entries, and 10 + limit - 2 is limit
    // + 8.
    EXPECT_EQ(limit + 8, journal().dropped());
    journal().setLimit(host::Journal::kKeepAll);
    for (size_t i = 0; i < 2 * limit; ++i) journal().record(host::Channel::Sys, "more");
    // The two entries that survived the lower limit are still there, so the size is 2 more than
    // what was just recorded.
    EXPECT_EQ(2 * limit + 2, journal().size());
    EXPECT_EQ(limit + 8, journal().dropped());

    // Clearing also sets the dropped count back to 0, which is why the trace has no first line
    // about earlier entries either.
    journal().clear();
    EXPECT_EQ(0u, journal().dropped());
    EXPECT_THAT(journal().traceLines(), IsEmpty());
}

// A host program posting subtitles and never reading the journal holds the newest
// entries only, and they are the last post's calls.
TEST_F(JournalTest, AProgramThatNeverReadsItKeepsWithinTheLimit) {
    hdmi().setResolution(1080);
    android::TvoutInterface tvout;
    tvout.TvoutSetSubtitleStatus(true);
    for (int i = 0; i < 1000; ++i)
        tvout.TvoutPostSubtitle(("line " + std::to_string(i)).c_str(), 20);

    // An exact match with the limit, together with a dropped count above 0, shows that the journal
    // filled up and then stayed at its bound.
    EXPECT_EQ(host::Journal::kDefaultLimit, journal().size());
    EXPECT_GT(journal().dropped(), 0u);
    const std::vector<std::string> sf = journal().sfCalls();
    ASSERT_FALSE(sf.empty());
    EXPECT_NE(std::string::npos, sf.back().find(" post"));
    const std::vector<std::string> gfx = journal().gfxCalls();
    // The text of the last of the 1000 posts must be among the kept calls: what is dropped is the
    // old end, not the new one.
    EXPECT_TRUE(std::any_of(gfx.begin(), gfx.end(), [](const std::string& line) {
        return line.find("\"line 999\"") != std::string::npos;
    }));
}

TEST(AtomicTest, DecReturnsTheOldValue) {
    volatile int32_t count = 1;
    EXPECT_EQ(1, android_atomic_dec(&count));
    EXPECT_EQ(0, count);
    // The second half works at the bottom of the range: INT_MIN + 1 is returned and INT_MIN
    // stored, the lowest value a decrement can reach without overflowing.
    count = INT_MIN + 1;
    EXPECT_EQ(INT_MIN + 1, android_atomic_dec(&count));
    EXPECT_EQ(INT_MIN, count);
}

class LogTest : public PlatformTest {};

TEST_F(LogTest, FormatsAndRecordsWithPriorityLetter) {
    const int prios[] = {2, 3, 4, 5, 6, 7};
    // Letters and priorities pair up by index: 2 is V, 3 is D, and so on to 7, which is F.
    const char* letters = "VDIWEF";
    for (int i = 0; i < 6; ++i) __android_log_print(prios[i], "Tvout", "n=%d %s", i, "x");
    auto lines = journal().logLines();
    ASSERT_EQ(6u, lines.size());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(std::string(1, letters[i]) + "/Tvout: n=" + std::to_string(i) + " x", lines[i]);
    auto entries = journal().entries(host::Channel::Log);
    // Index 4 was logged with priority 6, the one shown as E. The entry keeps the number, the tag
    // and the formatted message apart, while the line joins them.
    EXPECT_EQ(6, entries[4].priority);
    EXPECT_EQ("Tvout", entries[4].tag);
    EXPECT_EQ("n=4 x", entries[4].message);
}

TEST_F(LogTest, WritesBriefFormToStandardErrorUnlessTurnedOff) {
    host::setLogToStderr(true);
    ::testing::internal::CaptureStderr();
    __android_log_print(ANDROID_LOG_INFO, "Tvout", "HDMI Cable Connected");
    // Turned off before the capture is read, so the second message must be missing from the
    // expected text.
    host::setLogToStderr(false);
    __android_log_print(ANDROID_LOG_INFO, "Tvout", "quiet");
    EXPECT_EQ("I/Tvout: HDMI Cable Connected\n", ::testing::internal::GetCapturedStderr());
}

// Standard error a pipe whose reader is gone: the lines are lost, the log's and the
// sandbox's alike, and the process goes on with SIGPIPE as it was (not blocked, none
// pending), as a device's log never stops its writer. A SIGPIPE of the host's own,
// pending before a line, stays.
TEST_F(LogTest, AStandardErrorPipeWithoutAReaderDoesNotEndTheProcess) {
    // Runs in the child process that EXPECT_EXIT starts, so replacing standard error and the
    // signal settings does not touch the other tests. The exit code tells what went wrong: 2 for
    // no pipe, 3 for SIGPIPE left blocked or pending, 4 for a pending SIGPIPE that was lost. Death
    // by the signal is no normal exit and fails too.
    auto logIntoAClosedPipe = [] {
        int fds[2];
        if (::pipe(fds) != 0) std::_Exit(2);
        ::close(fds[0]);
        ::dup2(fds[1], 2);
        ::signal(SIGPIPE, SIG_DFL);
        host::setLogToStderr(true);
        for (int i = 0; i < 3; ++i) __android_log_print(ANDROID_LOG_ERROR, "Tvout", "lost %d", i);
        host::setSandboxRoot("");  // its line comes with the first device path
        const int fd = android::sys::open("/data/log/TvoutString.txt", O_RDONLY);
        if (fd >= 0) android::sys::close(fd);
        sigset_t mask, pending;
        // With a null new set this only reads the current mask, so the check does not alter what
        // it checks.
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        sigpending(&pending);
        if (sigismember(&mask, SIGPIPE) || sigismember(&pending, SIGPIPE)) std::_Exit(3);

        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        // Blocked first, so that the raise below leaves the signal pending instead of ending the
        // process by its default action.
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        ::raise(SIGPIPE);
        __android_log_print(ANDROID_LOG_ERROR, "Tvout", "lost too");
        sigpending(&pending);
        // The signal raised above must still be pending after the log line. A logger that swallows
        // any pending SIGPIPE after its own failed write would take this one as well.
        std::_Exit(sigismember(&pending, SIGPIPE) ? 0 : 4);
    };
    EXPECT_EXIT(logIntoAClosedPipe(), ::testing::ExitedWithCode(0), "");
}

TEST_F(LogTest, LongMessagesAreCutNotOverrun) {
    std::string big(100000, 'a');
    __android_log_print(ANDROID_LOG_ERROR, "Tvout", "%s", big.c_str());
    auto msgs = journal().logMessages();
    ASSERT_EQ(1u, msgs.size());
    // The exact length of the cut is left open: the message must be longer than 1000 characters
    // and shorter than the 100000 given.
    EXPECT_GT(msgs[0].size(), 1000u);
    EXPECT_LT(msgs[0].size(), big.size());
}

class SyscallTest : public PlatformTest {};

TEST_F(SyscallTest, DevicePathsLiveInTheSandbox) {
    int fd = android::sys::open("/data/log/x.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(3, android::sys::write(fd, "abc", 3));
    // The host counts the descriptors opened through these calls, so a test can prove that each
    // one was closed again.
    EXPECT_EQ(1, host::openDescriptors());
    EXPECT_EQ(0, android::sys::close(fd));
    EXPECT_EQ(0, host::openDescriptors());
    EXPECT_EQ("abc", readDeviceFile("/data/log/x.txt"));
    // The journal shows the path as the program gave it, not where the sandbox keeps the file, and
    // a write by its length instead of its bytes.
    EXPECT_THAT(
        journal().sysCalls(),
        ElementsAre(
            "open(\"/data/log/x.txt\", O_WRONLY|O_CREAT|O_TRUNC, 0644) = " + std::to_string(fd),
            "write(" + std::to_string(fd) + ", 3) = 3", "close(" + std::to_string(fd) + ")"));
}

// A prefix on a point whose calls have no path would never fire: it is refused
// and the point keeps the fault it had; every file point takes one.
TEST_F(SyscallTest, APrefixOnAPointWithoutAPathIsRefusedAndChangesNothing) {
    // Count stands after the last point, so a newly added point is covered without a change here.
    for (int i = 0; i < static_cast<int>(host::FaultPoint::Count); ++i) {
        const auto point = static_cast<host::FaultPoint>(i);
        SCOPED_TRACE(host::faultPointName(point));
        // This leans on the order of the enum: the points that take a path must all come from
        // FileOpen onwards. A point without a path placed after it would fail the test.
        const bool file = point >= host::FaultPoint::FileOpen;
        EXPECT_EQ(file, host::faultTakesPath(point));
        EXPECT_EQ(file, host::setFault(point, host::FaultMode::Always, "/x"));
        // Switched off before the next round, so that no fault set by the loop is left for the
        // checks below.
        EXPECT_TRUE(host::setFault(point, host::FaultMode::Off));
    }
    host::setFault(host::FaultPoint::Lock, host::FaultMode::Once);
    // Even a request to switch off is refused when it carries a prefix, and it must not switch off
    // the Once fault set just before.
    EXPECT_FALSE(host::setFault(host::FaultPoint::Lock, host::FaultMode::Off, "/x"));
    // Taking a Once fault uses it up, so the second call answers false.
    EXPECT_TRUE(host::takeFault(host::FaultPoint::Lock)) << "the Once fault is still set";
    EXPECT_FALSE(host::takeFault(host::FaultPoint::Lock));
    EXPECT_FALSE(host::setFault(host::FaultPoint::Lock, host::FaultMode::Always, "/x"));
    EXPECT_FALSE(host::takeFault(host::FaultPoint::Lock)) << "the refused fault was not set";
}

TEST_F(SyscallTest, FileFaultsHitOnlyTheirPrefixAndOnceSwitchesOff) {
    host::setFault(host::FaultPoint::FileOpen, host::FaultMode::Once, "/data/log/");
    EXPECT_EQ(-1, android::sys::open("/data/log/a", O_WRONLY | O_CREAT, 0644));
    // The same call again succeeds, because the first failure used up the Once fault. It also
    // creates the file that the open further down relies on, which has no O_CREAT.
    int fd = android::sys::open("/data/log/a", O_WRONLY | O_CREAT, 0644);
    EXPECT_GE(fd, 0);
    android::sys::close(fd);

    // The write goes to a path outside this prefix, so even an Always fault must leave it alone.
    host::setFault(host::FaultPoint::FileWrite, host::FaultMode::Always, "/data/other");
    fd = android::sys::open("/data/log/a", O_WRONLY, 0);
    EXPECT_EQ(1, android::sys::write(fd, "x", 1));
    android::sys::close(fd);

    // Without a prefix the fault applies to any path.
    host::setFault(host::FaultPoint::FileClose, host::FaultMode::Always);
    FILE* f = android::sys::fopen("/data/log/b", "w");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ('1', android::sys::fputc('1', f));
    EXPECT_EQ(EOF, android::sys::fclose(f));
    // The failed close still ends the stream: it must not be counted as open afterwards.
    EXPECT_EQ(0, host::openStreams());
}

TEST_F(SyscallTest, MappedPathReachesAFullDevice) {
    // One device path is sent to a real host device that refuses writes for lack of space, so the
    // error comes from the system and not from a set fault.
    host::mapPath("/data/log/full", "/dev/full");
    FILE* f = android::sys::fopen("/data/log/full", "w");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ('1', android::sys::fputc('1', f));  // buffered
    EXPECT_EQ(EOF, android::sys::fclose(f));      // refused at the flush
}

TEST_F(SyscallTest, HotPlugDriverAnswersFailsOrIsAbsent) {
    // No mode has been set yet, and the driver is then absent: opening it fails.
    EXPECT_EQ(-1, android::sys::open(HPD_DEVICE_PATH, O_RDWR));

    host::setHpd(host::HpdMode::Answering, 7);
    int fd = android::sys::open(HPD_DEVICE_PATH, O_RDWR);
    ASSERT_GE(fd, 0);
    // A value the driver is not set to answer, so a call that leaves state alone can be told from
    // one that fills it in.
    int state = -5;
    EXPECT_EQ(0, android::sys::ioctl(fd, HPD_GET_STATE, &state));
    EXPECT_EQ(7, state);

    // The descriptor stays open across the change, so the mode is looked up at each ioctl and not
    // fixed when the device was opened.
    host::setHpd(host::HpdMode::Failing);
    state = -5;
    EXPECT_NE(0, android::sys::ioctl(fd, HPD_GET_STATE, &state));
    EXPECT_EQ(-5, state);
    android::sys::close(fd);
    EXPECT_EQ(0, host::openDescriptors());

    // Index 0 is the failed open, 1 the one that worked and 2 the first ioctl.
    auto sys = journal().sysCalls();
    EXPECT_EQ("open(\"/dev/HPD\", O_RDWR) = -1", sys[0]);
    EXPECT_EQ("ioctl(" + std::to_string(fd) + ", HPD_GET_STATE) = 0", sys[2]);
    // Pins the request number itself. It is compared as unsigned because its top bit is set, which
    // would make it negative as an int.
    EXPECT_EQ(0x80044865u, static_cast<unsigned>(HPD_GET_STATE));
}

TEST_F(SyscallTest, VirtualClockRecordsSleepsWithoutWaiting) {
    EXPECT_EQ(0, android::sys::usleep(500000));
    EXPECT_EQ(0, android::sys::usleep(20000));
    EXPECT_THAT(journal().sleeps(), ElementsAre(500000u, 20000u));
    // The virtual clock adds up the sleeps: 500000 + 20000 microseconds.
    EXPECT_EQ(520000u, host::sleptMicros());
}

// Flags by name, whatever their numbers on this processor: those made of several
// bits (O_SYNC holds O_DSYNC's, O_TMPFILE O_DIRECTORY's) are named once, a mode
// only where a file may be made, and the large-file bit never.
TEST_F(SyscallTest, FlagsAndModesAreJournalledByName) {
    struct Case {
        const char* path;
        int flags;
        mode_t mode;
        const char* args;    // the line's flags and mode
        // Differs from args where the system does not report a flag back: O_CLOEXEC belongs to the
        // descriptor and not to the file's status, so F_GETFL leaves it out.
        const char* status;  // what F_GETFL reads back; null: not asked
    };
    // The rows without a status may fail to open, for instance where the file system has no
    // O_TMPFILE. The line's flags are still checked then, with -1 as the result.
    const Case cases[] = {
        {"/data/log/f", O_RDWR | O_SYNC, 0, "O_RDWR|O_SYNC", "O_RDWR|O_SYNC"},
        {"/data/log/f", O_WRONLY | O_DSYNC | O_APPEND, 0, "O_WRONLY|O_APPEND|O_DSYNC",
         "O_WRONLY|O_APPEND|O_DSYNC"},
        {"/data/log/f", O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0, "O_RDONLY|O_NOFOLLOW|O_CLOEXEC",
         "O_RDONLY|O_NOFOLLOW"},
        {"/data/log/g", O_WRONLY | O_CREAT | O_EXCL, 0600, "O_WRONLY|O_CREAT|O_EXCL, 0600",
         nullptr},
        {"/data/log", O_RDONLY | O_DIRECTORY, 0, "O_RDONLY|O_DIRECTORY", nullptr},
        {"/data/log", O_WRONLY | O_TMPFILE, 0640, "O_WRONLY|O_TMPFILE, 0640", nullptr},
    };
    // The first three rows open this file without O_CREAT, so it has to exist. The file of the
    // O_EXCL row must not, and is made only by that row.
    writeDeviceFile("/data/log/f", "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Cleared in each round so that index 0 is this round's open and index 1 its fcntl.
        journal().clear();
        const int fd = android::sys::open(c.path, c.flags, c.mode);
        if (fd >= 0 && c.status) android::sys::fcntl(fd, F_GETFL);
        if (fd >= 0) android::sys::close(fd);
        const std::vector<std::string> sys = journal().sysCalls();
        ASSERT_FALSE(sys.empty());
        EXPECT_EQ("open(\"" + std::string(c.path) + "\", " + c.args + ") = " + std::to_string(fd),
                  sys[0]);
        if (c.status) {
            // A row that expects a status needs a real descriptor. The size check after it keeps
            // sys[1] from being read when there is no such line.
            ASSERT_LE(0, fd);
            ASSERT_LE(2u, sys.size());
            EXPECT_EQ("fcntl(" + std::to_string(fd) + ", F_GETFL) = " + c.status, sys[1]);
        }
    }
}

TEST_F(SyscallTest, NullPathsAreRefused) {
    EXPECT_EQ(-1, android::sys::open(nullptr, O_RDONLY));
    EXPECT_EQ(nullptr, android::sys::fopen(nullptr, "w"));
    // A null source is enough for the refusal, even when the target is a valid path.
    EXPECT_EQ(-1, android::sys::rename(nullptr, "/data/x"));
    EXPECT_EQ(-1, android::sys::unlink(nullptr));
}

class HdmiClientTest : public PlatformTest {};

TEST_F(HdmiClientTest, OneInstanceWhoseSettingIsReportedBack) {
    auto* c = android::ZelHdmiClient::getInstance();
    // The second call must give the same pointer, and both calls show up in the journal below.
    EXPECT_EQ(c, android::ZelHdmiClient::getInstance());
    c->setHdmiResolution(720, android::ZelHdmiClient::HDMI_S3D_NONE);
    EXPECT_EQ(720, c->getHdmiResolution());
    c->disableLayer(2);
    c->setHdmiCableStatus(1);
    EXPECT_EQ(2, c->getHdmiAudioChannel());
    // What was set through the client is read back from the host's side, which shows that both
    // work on the same state.
    EXPECT_THAT(hdmi().state().disabledLayers, ElementsAre(2u));
    EXPECT_EQ(1, hdmi().state().cableStatus);
    EXPECT_THAT(journal().hdmiCalls(),
                ElementsAre("getInstance()", "getInstance()", "setHdmiResolution(720, 0)",
                            "getHdmiResolution() = 720", "disableLayer(2)", "setHdmiCableStatus(1)",
                            "getHdmiAudioChannel() = 2"));
}

}  // namespace
}  // namespace test
}  // namespace tvout

namespace tvout {
namespace test {
namespace {

// Every path, at every length and alignment the fast paths split at, with guard words around the
// fill that must stay untouched.
TEST(Memset32Test, FillsExactlyTheWordsAskedAtEveryAlignmentAndLength) {
    // Two values repeat one byte throughout, while 0x12345678 has four different bytes, so a fill
    // that starts at the wrong byte or swaps the order is seen.
    const uint32_t kValues[] = {0xFF000000u, 0x00000000u, 0x12345678u, 0xFFFFFFFFu};
    // The lengths sit on and around 8 and 128, with 0 for an empty fill and 4097 for a long one
    // that leaves a remainder of one word.
    const size_t kCounts[] = {0, 1, 2, 3, 7, 8, 127, 128, 129, 131, 1000, 4097};
    // The longest fill ends before word 2 + 3 + 4097 = 4102 of the 4208, so guard words remain on
    // both sides in every case.
    std::vector<uint32_t> words(4200 + 8);
    const std::vector<host::VectorPath> paths = host::memset32Paths();
#if defined(__aarch64__)
    // On this processor the NEON path must be on offer, and last in the list. Without this check
    // the loop could pass without having tried it.
    EXPECT_EQ(host::VectorPath::kNeon, paths.back());
#endif
    for (host::VectorPath path : paths) {
        SCOPED_TRACE(host::vectorPathName(path));
        ASSERT_TRUE(host::useMemset32Path(path));
        for (uint32_t value : kValues) {
            for (size_t count : kCounts) {
                // The start moves on by one word, four bytes, at a time, which takes it through
                // the four word positions within a 16-byte block.
                for (size_t offset = 0; offset < 4; ++offset) {
                    // Laid down afresh each time, since the previous fill has overwritten some of
                    // the guard words.
                    std::fill(words.begin(), words.end(), 0xA5A5A5A5u);
                    // The length is given in bytes, hence count * 4, and the two words before the
                    // start are guards.
                    android_memset32(words.data() + 2 + offset, value, count * 4);
                    for (size_t i = 0; i < words.size(); ++i) {
                        // The end is exclusive: offset 3 and count 2 fill words 5 and 6, and word
                        // 7 must still hold the guard. With count 0 no word is inside.
                        bool inside = i >= 2 + offset && i < 2 + offset + count;
                        ASSERT_EQ(inside ? value : 0xA5A5A5A5u, words[i])
                            << "value " << std::hex << value << std::dec << " count " << count
                            << " offset " << offset << " word " << i;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace test
}  // namespace tvout
