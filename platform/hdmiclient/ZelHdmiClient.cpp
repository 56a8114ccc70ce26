/*
 * Keeps one process-wide HDMI state and gives it two faces. The android client reads and writes it
 * and journals its calls; the host's HdmiService reads, sets and resets the same state without
 * journalling. So a resolution set through either side is what the other reads next, and
 * pictureSize() derives the picture from it. One mutex guards the state, and the client does its
 * journalling outside that lock.
 */
#include "hdmiclient/ZelHdmiClient.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "host/Hdmi.h"
#include "host/Journal.h"

namespace tvout {
namespace host {
namespace {

// Guards every access to gState, from HdmiService and ZelHdmiClient alike.
std::mutex gMutex;
HdmiState gState;

// The line is built only while the journal keeps or watches lines: with it off
// (the simulator without a trace, the benchmarks) a call costs no formatting.
template <typename Line>
void journalHdmi(Line&& line) {
    if (journal().active()) journal().record(Channel::Hdmi, std::string(line()));
}

// The resolutions the service knows, one row each; the library keeps its own
// table of the modes it can drive, which a test holds to this one.
struct KnownResolution {
    // Searched for anywhere in the decimal text of a resolution code, so it need not be the whole
    // code.
    const char* digits;
    PictureSize size;
};
const KnownResolution kKnownResolutions[] = {
    {"1080", {1920, 1080}},
    {"720", {1280, 720}},
    {"576", {720, 576}},
    {"480", {720, 480}},
};
const PictureSize kDefaultPicture = {1920, 1080};

}  // namespace

// The copy is made while the lock is held, so the caller gets a consistent snapshot that later
// setters do not touch.
HdmiState HdmiService::state() const {
    std::lock_guard<std::mutex> lock(gMutex);
    return gState;
}

// The first row whose digits occur in the code wins, so row order matters: 7201080 contains both
// 720 and 1080 and gives 1920x1080, as 1080 is tried first. A code that matches no row, such as 5,
// gives the default picture. state() takes and releases the lock itself, so this must not be
// called with gMutex held.
PictureSize HdmiService::pictureSize() const {
    char text[16];
    std::snprintf(text, sizeof text, "%d", state().resolution);
    for (const KnownResolution& known : kKnownResolutions)
        if (std::strstr(text, known.digits)) return known.size;
    return kDefaultPicture;
}

// Changes the resolution alone; the client's setHdmiResolution() sets the 3D mode with it.
void HdmiService::setResolution(int code) {
    std::lock_guard<std::mutex> lock(gMutex);
    gState.resolution = code;
}

void HdmiService::setAudioChannel(int channel) {
    std::lock_guard<std::mutex> lock(gMutex);
    gState.audioChannel = channel;
}

void HdmiService::setVideoMode(int mode) {
    std::lock_guard<std::mutex> lock(gMutex);
    gState.videoMode = mode;
}

void HdmiService::reset() {
    std::lock_guard<std::mutex> lock(gMutex);
    gState = HdmiState();
}

HdmiService& hdmi() {
    static HdmiService* instance = new HdmiService;
    return *instance;
}

}  // namespace host
}  // namespace tvout

namespace android {

using tvout::host::gMutex;
using tvout::host::gState;
using tvout::host::journalHdmi;

ZelHdmiClient* ZelHdmiClient::getInstance() {
    static ZelHdmiClient* instance = new ZelHdmiClient;
    journalHdmi([] { return "getInstance()"; });
    return instance;
}

int ZelHdmiClient::getHdmiResolution() {
    int code;
    {
        // The inner scope releases the lock before the journal is called; the line then reports
        // the copied value, even if another thread has changed the state since.
        std::lock_guard<std::mutex> lock(gMutex);
        code = gState.resolution;
    }
    journalHdmi([&] { return "getHdmiResolution() = " + std::to_string(code); });
    return code;
}

void ZelHdmiClient::setHdmiResolution(int resolution, HDMI_S3D_MODE mode) {
    journalHdmi([&] {
        return "setHdmiResolution(" + std::to_string(resolution) + ", " +
               std::to_string(static_cast<int>(mode)) + ")";
    });
    std::lock_guard<std::mutex> lock(gMutex);
    // Both fields change under one lock, so state() cannot return the new resolution with the old
    // 3D mode.
    gState.resolution = resolution;
    gState.s3dMode = mode;
}

// Stored as outputMode, apart from the videoMode that setVideoMode() writes.
void ZelHdmiClient::setHdmiMode(int mode) {
    journalHdmi([&] { return "setHdmiMode(" + std::to_string(mode) + ")"; });
    std::lock_guard<std::mutex> lock(gMutex);
    gState.outputMode = mode;
}

int ZelHdmiClient::getVideoMode() {
    int mode;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        mode = gState.videoMode;
    }
    journalHdmi([&] { return "getVideoMode() = " + std::to_string(mode); });
    return mode;
}

void ZelHdmiClient::setVideoMode(int mode) {
    journalHdmi([&] { return "setVideoMode(" + std::to_string(mode) + ")"; });
    std::lock_guard<std::mutex> lock(gMutex);
    gState.videoMode = mode;
}

void ZelHdmiClient::setVideoRotation(int degrees) {
    journalHdmi([&] { return "setVideoRotation(" + std::to_string(degrees) + ")"; });
    std::lock_guard<std::mutex> lock(gMutex);
    gState.videoRotation = degrees;
}

int ZelHdmiClient::getHdmiAudioChannel() {
    int channel;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        channel = gState.audioChannel;
    }
    journalHdmi([&] { return "getHdmiAudioChannel() = " + std::to_string(channel); });
    return channel;
}

void ZelHdmiClient::disableLayer(unsigned int layer) {
    journalHdmi([&] { return "disableLayer(" + std::to_string(layer) + ")"; });
    std::lock_guard<std::mutex> lock(gMutex);
    // Each call appends, so disabling one layer twice leaves two entries, in call order.
    gState.disabledLayers.push_back(layer);
}

void ZelHdmiClient::setHdmiCableStatus(int status) {
    journalHdmi([&] { return "setHdmiCableStatus(" + std::to_string(status) + ")"; });
    std::lock_guard<std::mutex> lock(gMutex);
    gState.cableStatus = status;
}

}  // namespace android
