// Any order of host calls, platform faults and HDMI and hot-plug states, driven by
// the input. A model follows what every flag must be; after each step the object
// must still answer as the model says, and nothing may stay open between calls.
// At the end, once the object is destroyed, every platform object it made must be
// gone and every descriptor and stream closed.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FuzzHost.h"
#include "TvoutInterface.h"
#include "TvoutPeer.h"

namespace {

using Peer = android::TvoutInterfacePeer;
namespace host = tvout::host;

const char kDefaultStringPath[] = "/data/log/TvoutString.txt";
// The sandbox is made with "/data/log" only, so "/data/none/file" has no folder to be in; the null
// entry tries the call with no path at all.
const char* const kReadPaths[] = {kDefaultStringPath, "/data/gpu_lock", "/data/none/file", nullptr};
const char* const kGpuPaths[] = {"/data/gpu_lock", "/data/log/gpu", "/data/none/file", nullptr};
const char* const kFaultPrefixes[] = {"", "/data/log/TvoutString.txt", "/data/gpu_lock", "/data"};
// The first four are the sizes overlayTv uses; the others are codes outside that list, zero and a
// negative one among them.
const int kCodes[] = {1080, 720, 576, 480, 0, 1, 1080720, -720, 2480};
// Upper bound on the calls made for one input; an input that runs out of bytes ends sooner.
const int kSteps = 48;

// What the object's flags must be, from the calls made so far.
struct Model {
    bool status = false, cable = false, subtitle = false, suspend = false;
    bool wfd = false, hide = false;
    int32_t videoRotation = 0;
    int32_t orientation = 0;
    // Lowered only when all faults are cleared, so it can stay true after a one-time fault has
    // fired. The checks are then looser than they need to be, but not wrong.
    bool faults = false;       // a fault may still fire: results of file calls vary
    bool storedKnown = false;  // the default message file's content is known
    std::string stored;
    // With storedKnown true and this false, the file is known to be missing, and the text in
    // stored is not compared.
    bool storedExists = false;
};

// At most 200 bytes, and zero bytes may be among them. A call given c_str() sees the text only up
// to the first zero, while writeHostFile writes all of it.
std::string text(FuzzedDataProvider& input) { return input.ConsumeRandomLengthString(200); }

// False when the file is missing, and then the caller's string is left as it was.
bool defaultFile(std::string* bytes) {
    return tvout::fuzz::readHostFile(tvout::fuzz::sandboxPath(kDefaultStringPath), bytes);
}

// Only the message file itself may be left in its folder: no temporary file of a
// store, failed or not.
void checkNoTemporaryFiles() {
    // "gpu" is allowed beside the message file because the lock step writes "/data/log/gpu"
    // through kGpuPaths. A new path in this folder there must be added to the check too.
    for (const auto& entry :
         std::filesystem::directory_iterator(tvout::fuzz::sandboxPath("/data/log"))) {
        const std::string name = entry.path().filename().string();
        FUZZ_CHECK(name == "TvoutString.txt" || name == "gpu");
    }
}

// The two counts were taken before the object was built, so equality means it holds no descriptor
// or stream between calls. The resolution is not in the model: the steps that change it compare it
// on the spot.
void checkModel(android::TvoutInterface& tvout, const Model& m, int descriptors, int streams) {
    FUZZ_CHECK(tvout.TvoutGetStatus() == m.status);
    FUZZ_CHECK(tvout.TvoutGetCableStatus() == m.cable);
    FUZZ_CHECK(tvout.TvoutGetSubtitleStatus() == m.subtitle);
    FUZZ_CHECK(tvout.TvoutGetSuspendStatus() == m.suspend);
    FUZZ_CHECK(tvout.TvoutGetVideoRotation() == m.videoRotation);
    FUZZ_CHECK(Peer::wfdStatus(tvout) == m.wfd);
    FUZZ_CHECK(Peer::videoHide(tvout) == m.hide);
    FUZZ_CHECK(Peer::orientation(tvout) == m.orientation);
    FUZZ_CHECK(host::openDescriptors() == descriptors);
    FUZZ_CHECK(host::openStreams() == streams);
}

// Each limit belongs to the lower quadrant: 44 gives 90 and 45 gives 180, 314 gives 0, while 315
// and above keep the previous orientation. Negative degrees fall in the first branch and give 90.
int32_t orientationFor(int32_t degrees, int32_t previous) {
    if (degrees <= 44) return 90;
    if (degrees <= 134) return 180;
    if (degrees <= 224) return 270;
    if (degrees <= 314) return 0;
    return previous;
}

// Draws one operation, draws its arguments, makes the call, checks the result and updates the
// model. Arguments are mostly drawn in statements of their own, since C++ does not fix the order
// in which a call's arguments are evaluated and an input must replay the same way.
void step(android::TvoutInterface& tvout, Model& m, FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange<int>(0, 27)) {
        case 0: {
            const bool on = input.ConsumeBool();
            FUZZ_CHECK(tvout.TvoutSetStatus(on) == 1);
            m.status = on;
            break;
        }
        case 1: {
            const bool on = input.ConsumeBool();
            FUZZ_CHECK(tvout.TvoutSetCableStatus(on) == 1);
            m.cable = on;
            // Unplugging the cable must also drop both overlay flags; plugging it in again brings
            // neither back.
            if (!on) m.subtitle = m.suspend = false;
            break;
        }
        case 2: {
            const bool on = input.ConsumeBool();
            // While suspend is on the call must answer 0, yet the flag must still take the new
            // value, so the model is updated whatever the result.
            FUZZ_CHECK(tvout.TvoutSetSubtitleStatus(on) == (m.suspend ? 0 : 1));
            m.subtitle = on;
            break;
        }
        case 3: {
            const bool on = input.ConsumeBool();
            FUZZ_CHECK(tvout.TvoutSetSuspendStatus(on) == 1);
            m.suspend = on;
            break;
        }
        case 4: {
            const std::string t = text(input);
            const int n = input.ConsumeIntegralInRange<int>(-5, 40);
            const int r = tvout.TvoutPostSubtitle(input.ConsumeBool() ? nullptr : t.c_str(), n);
            FUZZ_CHECK(r == 0 || r == 1);
            // With the subtitle off a post must be refused; with it on, both results pass, as the
            // text may be null or a fault may fire.
            if (!m.subtitle) FUZZ_CHECK(r == 0);
            break;
        }
        case 5: {
            const std::string t = text(input);
            const int r = tvout.TvoutPostSuspend(input.ConsumeBool() ? nullptr : t.c_str());
            FUZZ_CHECK(r == 0 || r == 1);
            if (!m.suspend) FUZZ_CHECK(r == 0);
            break;
        }
        case 6: {
            const int code =
                input.ConsumeBool() ? input.PickValueInArray(kCodes) : input.ConsumeIntegral<int>();
            FUZZ_CHECK(tvout.TvoutSetResolution(code) == 1);
            FUZZ_CHECK(tvout.TvoutGetResolution() == code);
            break;
        }
        case 7:
            host::hdmi().setResolution(input.PickValueInArray(kCodes));
            // The code was changed in the host, not through the object, so an answer remembered
            // from an earlier TvoutSetResolution would fail here.
            FUZZ_CHECK(tvout.TvoutGetResolution() == host::hdmi().state().resolution);
            break;
        case 8: {
            const bool on = input.ConsumeBool();
            FUZZ_CHECK(tvout.TvoutSetWFDStatus(on) == 1);
            m.wfd = on;
            break;
        }
        case 9: {
            const bool on = input.ConsumeBool();
            const int r = tvout.TvoutSetVideoHide(on);
            // The wish to hide is kept even when the call answers 0. With WFD off and hiding asked
            // for, the result is 0 but checkModel still expects the flag to be true.
            m.hide = on;
            if (!m.wfd)
                FUZZ_CHECK(r == 0);
            else if (!on)
                FUZZ_CHECK(r == 1);
            else
                FUZZ_CHECK(r == 0 || r == 1);
            break;
        }
        case 10: {
            const int r = tvout.TvoutPostVideoHide();
            // A post needs both flags; turning WFD off leaves hide set, so the two are tested
            // separately.
            if (!m.hide || !m.wfd)
                FUZZ_CHECK(r == 0);
            else
                FUZZ_CHECK(r == 0 || r == 1);
            break;
        }
        case 11: {
            // The remainder keeps the sign, so the range is -499 to 499: 730 becomes 230 and gives
            // 0, while -730 becomes -230 and gives 90.
            const int32_t degrees = input.ConsumeIntegral<int32_t>() % 500;
            FUZZ_CHECK(tvout.TvoutSetOrientation(degrees) == 1);
            m.orientation = orientationFor(degrees, m.orientation);
            break;
        }
        case 12: {
            const int32_t degrees = input.ConsumeIntegralInRange<int32_t>(-720, 720);
            FUZZ_CHECK(tvout.TvoutSetVideoRotation(degrees) == 1);
            // Only 360 itself is folded to 0; -360 and 720 must be read back unchanged.
            m.videoRotation = degrees == 360 ? 0 : degrees;
            break;
        }
        case 13: {
            const int32_t degrees = input.PickValueInArray({0, 90, 180, 270, 360, -90, 45});
            FUZZ_CHECK((input.ConsumeBool() ? tvout.TvoutSetFrontCameraRotation(degrees)
                                            : tvout.TvoutSetRearCameraRotation(degrees)) == 1);
            break;
        }
        // Creating twice or destroying with nothing created can both come up. A surface left
        // behind is caught by the count of live objects at the end.
        case 14: {
            const int r = input.ConsumeBool() ? tvout.TvoutCreateMoorvaneSurface()
                                              : tvout.TvoutDestroyMoorvaneSurface();
            FUZZ_CHECK(r == 0 || r == 1);
            break;
        }
        case 15: {
            int r;
            // These are called whatever the flags say. The model is not touched, so the next
            // checkModel fails if one of them changes a flag.
            switch (input.ConsumeIntegralInRange<int>(0, 3)) {
                case 0:
                    r = tvout.GetSubtitleSurface();
                    break;
                case 1:
                    r = tvout.GetSuspendSurface();
                    break;
                case 2:
                    r = tvout.ClearSubtitleSurface();
                    break;
                default:
                    r = tvout.ClearSuspendSurface();
                    break;
            }
            FUZZ_CHECK(r == 0 || r == 1);
            break;
        }
        case 16: {
            const std::string t = text(input);
            const char* stored = input.ConsumeBool() ? nullptr : t.c_str();
            const int r = tvout.TvoutSetDefaultString(stored);
            FUZZ_CHECK(r == 0 || r == 1);
            if (!stored)
                FUZZ_CHECK(r == 0);
            else if (!m.faults)
                FUZZ_CHECK(r == 1);
            // Never lost: the new message whole on success, the earlier one otherwise.
            std::string now;
            const bool exists = defaultFile(&now);
            if (r == 1) {
                // The expected text is cut at the first zero byte, as the call received it: from
                // "ab", a zero and "cd", the file must hold just "ab".
                FUZZ_CHECK(exists && now == std::string(stored));
                m.storedKnown = true;
                m.stored = now;
                m.storedExists = true;
            } else if (m.storedKnown) {
                FUZZ_CHECK(exists == m.storedExists);
                if (exists) FUZZ_CHECK(now == m.stored);
            }
            checkNoTemporaryFiles();
            break;
        }
        case 17: {
            const char* path = input.PickValueInArray(kReadPaths);
            const int length = input.ConsumeIntegralInRange<int>(1, 300);
            // Eight guard bytes follow the length the call is told of. With length 1 a success can
            // only be an empty string, and bytes 1 to 8 must still be 0x7f.
            std::vector<char> buffer(size_t(length) + 8, '\x7f');
            const int r = tvout.ReadFromFile(path, buffer.data(), length);
            FUZZ_CHECK(r == 0 || r == 1);
            // Success must leave a terminator within the given length; failure must leave the
            // buffer untouched.
            if (r == 1)
                FUZZ_CHECK(std::memchr(buffer.data(), 0, size_t(length)) != nullptr);
            else
                for (int i = 0; i < length; ++i) FUZZ_CHECK(buffer[size_t(i)] == '\x7f');
            for (size_t i = size_t(length); i < buffer.size(); ++i) FUZZ_CHECK(buffer[i] == '\x7f');
            if (!path) FUZZ_CHECK(r == 0);
            break;
        }
        case 18: {
            const char* path = input.PickValueInArray(kGpuPaths);
            const int value = input.ConsumeBool() ? input.ConsumeIntegralInRange<int>(0, 9)
                                                  : input.ConsumeIntegral<int>();
            const int r = tvout.TvoutSetGpuLock(path, value);
            FUZZ_CHECK(r == 0 || r == 1);
            if (!path || std::strstr(path, "/none/")) FUZZ_CHECK(r == 0);
            // The byte written is 48 plus the value, so -48 gives 0 and 207 gives 255; one step
            // further either way no longer fits a byte and must be refused.
            if (value < -48 || value > 207) FUZZ_CHECK(r == 0);
            if (r == 1) {
                std::string bytes;
                FUZZ_CHECK(tvout::fuzz::readHostFile(tvout::fuzz::sandboxPath(path), &bytes));
                // The file must hold that one byte and nothing else: value 5 leaves the single
                // character "5", with no newline and no rest of an earlier write.
                FUZZ_CHECK(bytes == std::string(1, char(48 + value)));
            } else if (path && !std::strstr(path, "/none/") && value >= 0 && value <= 9) {
                FUZZ_CHECK(m.faults);
            }
            break;
        }
        case 19: {
            const int state = input.ConsumeIntegral<int>();
            const int audio = input.ConsumeIntegralInRange<int>(-2, 8);
            host::hdmi().setAudioChannel(audio);
            const int mode = input.ConsumeIntegralInRange<int>(0, 2);
            host::setHpd(static_cast<host::HpdMode>(mode), state);
            const int r = tvout.TvoutGetAudioChannel();
            // The expected answer depends on the mode: -1 when absent, the state itself when
            // answering, negative or not, and otherwise the audio channel set just above.
            if (mode == int(host::HpdMode::Absent))
                FUZZ_CHECK(r == -1);
            else if (mode == int(host::HpdMode::Answering))
                FUZZ_CHECK(r == state);
            else
                FUZZ_CHECK(r == audio);
            break;
        }
        case 20: {
            const auto point = static_cast<host::FaultPoint>(
                input.ConsumeIntegralInRange<int>(0, int(host::FaultPoint::Count) - 1));
            const auto mode = static_cast<host::FaultMode>(input.ConsumeIntegralInRange<int>(0, 2));
            // A prefix on a point without a path is refused and changes nothing.
            if (host::setFault(point, mode, input.PickValueInArray(kFaultPrefixes)) &&
                mode != host::FaultMode::Off)
                m.faults = true;
            break;
        }
        case 21:
            host::clearFaults();
            m.faults = false;
            break;
        case 22: {
            FUZZ_CHECK(tvout.TvoutSetOutputMode(input.ConsumeIntegral<int>()) == 1);
            const int mode = input.ConsumeIntegral<int>();
            FUZZ_CHECK(tvout.TvoutSetVideoMode(mode) == 1);
            // Compared with what the host holds, not with the number passed in.
            FUZZ_CHECK(tvout.TvoutGetVideoMode() == host::hdmi().state().videoMode);
            break;
        }
        case 23:
            FUZZ_CHECK(tvout.TvoutSetForceMirrorMode(input.ConsumeBool()) == 1);
            FUZZ_CHECK(tvout.TvoutVideoPlayingStatus(input.ConsumeBool()) == 1);
            break;
        case 24: {
            // The cast image: a real one, a broken one, or none.
            const std::string cast =
                tvout::fuzz::sandboxPath("/data/video_player_tarvisle_cast.png");
            if (input.ConsumeBool()) {
                // The model records nothing about this file, since a post of the hide layer may
                // answer 0 or 1 when both flags are set.
                tvout::fuzz::writeHostFile(cast, text(input));
            } else {
                std::error_code ec;
                std::filesystem::remove(cast, ec);
            }
            break;
        }
        case 25: {
            // The default message file changed behind the library's back.
            const std::string bytes = text(input);
            tvout::fuzz::writeHostFile(tvout::fuzz::sandboxPath(kDefaultStringPath), bytes);
            m.storedKnown = true;
            // All bytes are kept, zeros included, because a later store that fails must leave
            // exactly these in the file.
            m.stored = bytes;
            m.storedExists = true;
            break;
        }
        case 26: {
            const std::string t = text(input);
            // Any int at all, where the earlier subtitle step stays between -5 and 40 to reach
            // ordinary values more often.
            const int n = input.ConsumeIntegral<int>();
            const int r = tvout.TvoutPostSubtitle(t.c_str(), n);
            FUZZ_CHECK(r == 0 || r == 1);
            break;
        }
        default: {
            // The quadrant boundaries, where an off-by-one would show.
            const int32_t degrees =
                input.PickValueInArray({-1, 0, 44, 45, 134, 135, 224, 225, 314, 315, 359, 400});
            FUZZ_CHECK(tvout.TvoutSetOrientation(degrees) == 1);
            m.orientation = orientationFor(degrees, m.orientation);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tvout::fuzz::startInput();
    // startInput leaves the HDMI and hot-plug state alone, so both are reset here; otherwise a
    // result would depend on the inputs run before.
    host::hdmi().reset();
    host::setHpd(host::HpdMode::Absent);
    // The previous input's files are gone: each input starts from the same disk.
    std::error_code ec;
    // The error code overload is used because it does not throw when a removal fails.
    std::filesystem::remove(tvout::fuzz::sandboxPath(kDefaultStringPath), ec);
    std::filesystem::remove(tvout::fuzz::sandboxPath("/data/gpu_lock"), ec);
    std::filesystem::remove(tvout::fuzz::sandboxPath("/data/log/gpu"), ec);
    std::filesystem::remove(tvout::fuzz::sandboxPath("/data/video_player_tarvisle_cast.png"), ec);

    // Taken before the object exists, so whatever the process already holds is not counted against
    // this input.
    const int objects = host::liveObjects();
    const int descriptors = host::openDescriptors();
    const int streams = host::openStreams();

    FuzzedDataProvider input(data, size);
    // Armed before the constructor runs, so that building the object can meet a failing composer
    // client.
    if (input.ConsumeBool())
        host::setFault(host::FaultPoint::ComposerClient, host::FaultMode::Once);
    {
        android::TvoutInterface tvout;
        Model m;
        m.storedKnown = true;  // removed above
        // The fault may not have fired while the object was built; clearing it makes the model's
        // faults == false true from the first step.
        host::clearFaults();
        checkModel(tvout, m, descriptors, streams);
        // Once the bytes are used up the provider hands out the lowest values, so further steps
        // would only repeat case 0 with false.
        for (int i = 0; i < kSteps && input.remaining_bytes() > 0; ++i) {
            step(tvout, m, input);
            checkModel(tvout, m, descriptors, streams);
        }
    }
    // The object was destroyed at the brace above with its faults still armed, so the counts below
    // must hold even after a teardown under faults.
    host::clearFaults();
    // The names are printed first because the check that follows aborts and would show only the
    // condition.
    if (host::liveObjects() != objects) {
        for (const std::string& name : host::liveObjectList())
            std::fprintf(stderr, "live: %s\n", name.c_str());
    }
    FUZZ_CHECK(host::liveObjects() == objects);
    FUZZ_CHECK(host::openDescriptors() == descriptors);
    FUZZ_CHECK(host::openStreams() == streams);
    return 0;
}
