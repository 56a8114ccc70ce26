// What each operation asks of the platform, line by line on the channel that
// records it: the calls that set up a drawing frame, fill a buffer, decode the
// cast image, and open the message store's and a value file's files, with their
// flags by name. The lines are the same on every run and every processor: no
// addresses, no flag numbers.

#include <unistd.h>

#include <cctype>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "VideoHideFixture.h"

namespace tvout {
namespace test {
namespace {

using android::TvoutInterface;
using host::Channel;

struct JournalCase {
    const char* name;
    std::function<void(TvoutInterface&)> arrange;  // before the journal is cleared
    std::function<void(TvoutInterface&)> act;
    Channel channel;
    // Only lines starting with one of these are compared; none: every line.
    std::vector<std::string> prefixes;
    // "PID" stands for the process id, "#L" for the newest layer's number, "FD"
    // for the lowest free descriptor at the call (a runner or sanitizer may hold
    // more than the standard three).
    std::vector<std::string> lines;
};

void PrintTo(const JournalCase& c, std::ostream* out) { *out << c.name; }

const char kMessagePath[] = "/data/log/TvoutString.txt";

void showSubtitle(TvoutInterface& t) {
    t.TvoutGetResolution();
    t.TvoutSetSubtitleStatus(true);
}

void showSuspend(TvoutInterface& t) {
    t.TvoutGetResolution();
    t.TvoutSetSuspendStatus(true);
}

// The frame every overlay post sets up in its layer, with the overlays' text paint.
std::vector<std::string> frameLines(const std::string& size, const std::string& config,
                                    const std::string& erase, const std::string& textSize) {
    return {"SkBitmap::setConfig(6, " + config + ")",
            "SkBitmap::setIsOpaque(true)",
            "SkBitmap::setPixels(#L buffer +0, null)",
            "SkBitmap::eraseARGB(" + erase + ")",
            "SkCanvas::setBitmapDevice(" + size + ")",
            "SkPaint::setAntiAlias(true)",
            "SkPaint::setTextSize(" + textSize + ")",
            "SkPaint::setColor(0xffffffff)",
            "SkPaint::setTextAlign(1)"};
}

std::vector<std::string> withBoxMode(std::vector<std::string> lines, int spacingAlign) {
    lines.push_back("SkTextBox::setMode(1)");
    lines.push_back("SkTextBox::setSpacingAlign(" + std::to_string(spacingAlign) + ")");
    return lines;
}

const std::vector<std::string> kFramePrefixes = {
    "SkBitmap::", "SkCanvas::", "SkPaint::", "SkTextBox::setMode", "SkTextBox::setSpacingAlign"};

const JournalCase kCases[] = {
    {"construction",
     nullptr,
     [](TvoutInterface&) { TvoutInterface other; },
     Channel::Hdmi,
     {},
     {"getInstance()"}},
    {"subtitle post", showSubtitle, [](TvoutInterface& t) { t.TvoutPostSubtitle("Hello", 1); },
     Channel::Gfx, kFramePrefixes,
     withBoxMode(frameLines("1920x1080", "1920, 1080, 7680", "0, 0, 0, 0", "23"), 2)},
    {"suspend post", showSuspend, [](TvoutInterface& t) { t.TvoutPostSuspend("Asleep"); },
     Channel::Gfx, kFramePrefixes,
     withBoxMode(frameLines("1536x360", "1536, 360, 6144", "255, 0, 0, 0", "60"), 1)},
    // Without a text the message is read from the store, without waiting on it.
    {"suspend post of the stored message",
     showSuspend,
     [](TvoutInterface& t) { t.TvoutPostSuspend(nullptr); },
     Channel::Sys,
     {"open("},
     {"open(\"/data/log/TvoutString.txt\", O_RDONLY|O_NONBLOCK) = FD"}},
    {"video hide made",
     [](TvoutInterface& t) { t.TvoutSetWFDStatus(true); },
     [](TvoutInterface& t) { t.TvoutSetVideoHide(true); },
     Channel::Gfx,
     {},
     {"android_memset32(#L buffer +0, 0x00000000, 128)"}},
    {"video hide transaction",
     [](TvoutInterface& t) { t.TvoutSetWFDStatus(true); },
     [](TvoutInterface& t) { t.TvoutSetVideoHide(true); },
     Channel::Sf,
     {"openGlobalTransaction", "closeGlobalTransaction"},
     {"openGlobalTransaction()", "closeGlobalTransaction(false)"}},
    // A 301 by 201 cast image, centred on the full 1280 by 720 layer.
    {"video hide posted with the cast image",
     [](TvoutInterface& t) {
         t.TvoutSetWFDStatus(true);
         t.TvoutSetVideoHide(true);
     },
     [](TvoutInterface& t) { t.TvoutPostVideoHide(); },
     Channel::Gfx,
     {},
     {"android_memset32(#L buffer +0, 0xff000000, 3686400)", "SkImageDecoder::Factory = png",
      "SkImageDecoder::decode = 1 (301x201)", "SkBitmap::lockPixels(301x201)",
      "SkBitmap::setConfig(6, 1280, 720, 5120)", "SkBitmap::setPixels(#L buffer +0, null)",
      "SkCanvas::SkCanvas(1280x720)", "SkCanvas::drawBitmap(301x201, 490, 260)",
      "SkBitmap::unlockPixels(301x201)"}},
    // The message file looked at, a new file beside it made only if it is not
    // there, the message file again to hold it, and the folder opened to sync the
    // rename.
    {"message store",
     nullptr,
     [](TvoutInterface& t) { t.TvoutSetDefaultString("Hello"); },
     Channel::Sys,
     {"open("},
     {"open(\"/data/log/TvoutString.txt\", O_WRONLY|O_NONBLOCK) = FD",
      "open(\"/data/log/TvoutString.txt.PID.0.tmp\", O_WRONLY|O_CREAT|O_EXCL, 0644) = FD",
      "open(\"/data/log/TvoutString.txt\", O_WRONLY|O_NONBLOCK) = FD+1",
      "open(\"/data/log\", O_RDONLY|O_DIRECTORY) = FD"}},
    // Opened without waiting on a reader, then switched back to blocking writes:
    // the large-file bit the kernel reports is not the caller's and is not shown.
    {"value file",
     nullptr,
     [](TvoutInterface& t) { t.TvoutSetGpuLock("/data/log/gpu_lock", 1); },
     Channel::Sys,
     {"open(", "fcntl("},
     {"open(\"/data/log/gpu_lock\", O_WRONLY|O_CREAT|O_TRUNC|O_NONBLOCK, 0666) = FD",
      "fcntl(FD, F_GETFL) = O_WRONLY|O_NONBLOCK", "fcntl(FD, F_SETFL, O_WRONLY) = 0"}},
};

class JournalCallsTest : public VideoHideTest, public ::testing::WithParamInterface<JournalCase> {};

TEST_P(JournalCallsTest, EachCallHasItsLine) {
    const JournalCase& c = GetParam();
    putCastImage(coordinateImage(301, 201));
    writeDeviceFile(kMessagePath, "Stored");
    if (c.arrange) c.arrange(tvout);
    journal().clear();
    const int lowestFree = ::dup(0);
    ::close(lowestFree);

    c.act(tvout);

    const std::string pid = std::to_string(::getpid());
    std::vector<std::string> lines;
    for (std::string line : journal().lines(c.channel)) {
        bool wanted = c.prefixes.empty();
        for (const std::string& prefix : c.prefixes) wanted = wanted || line.rfind(prefix, 0) == 0;
        if (!wanted) continue;
        for (size_t at; (at = line.find(pid)) != std::string::npos;)
            line.replace(at, pid.size(), "PID");
        lines.push_back(line);
    }
    const std::vector<host::LayerInfo> layers = compositor().layers();
    const std::string layer = layers.empty() ? "#?" : "#" + std::to_string(layers.back().serial);
    std::vector<std::string> expected = c.lines;
    const std::pair<std::string, std::string> names[] = {{"#L", layer},
                                                         {"FD+1", std::to_string(lowestFree + 1)},
                                                         {"FD", std::to_string(lowestFree)}};
    for (std::string& line : expected)
        for (const auto& name : names)
            for (size_t at; (at = line.find(name.first)) != std::string::npos;)
                line.replace(at, name.first.size(), name.second);
    EXPECT_THAT(lines, ::testing::ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(Operations, JournalCallsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<JournalCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

}  // namespace
}  // namespace test
}  // namespace tvout
