#pragma once

// The host platform's journal: every call the library makes into the platform, in
// order. Tests and hosts read it; the library never sees it. It keeps the newest
// kDefaultLimit entries unless told otherwise, and counts the older ones it let go,
// so that a program that never reads it does not grow with it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tvout {
namespace host {

enum class Channel {
    Hdmi,  // HDMI client calls:      "setHdmiResolution(1080, 0)", "getHdmiResolution() = 1080"
    Log,   // log lines:               text "I/Tvout: message"
    Ref,   // reference counts:        "incStrong(SurfaceControl#1, id=0x...)"
    Obj,   // platform objects made and gone: "new Surface#1", "delete Surface#1"
    Sf,    // composer:                "createSurface(\"TvoutSubtitle\", 0, 1920, 1080, 1, 0) = #1"
    Sys,   // system calls:            "open(\"/dev/HPD\", O_RDWR) = 3", "close(3)"
    Gfx,   // 2D graphics, memset32:   "SkTextBox::setBox(10, 10, 1900, 1060)"
};

const char* channelName(Channel channel);  // "hdmi", "log", "ref", "obj", "sf", "sys", "gfx"

enum class RefOp { None, IncStrong, DecStrong, WindowInc, WindowDec };

struct Entry {
    Channel channel = Channel::Sys;
    std::string text;  // as a trace line shows it, without the channel prefix

    // Log lines.
    int priority = 0;
    std::string tag;
    std::string message;

    // Reference counts and objects.
    RefOp refOp = RefOp::None;
    std::string type;  // "Surface", "SurfaceControl", "SurfaceComposerClient", "SkFILEStream"
    int serial = 0;    // per type, from 1, in order of creation
    const void* object = nullptr;
    const void* id = nullptr;  // the holder's id: the address of the holding reference
};

class Journal {
public:
    void record(Entry entry);
    void record(Channel channel, std::string text);

    std::vector<Entry> entries() const;
    std::vector<Entry> entries(Channel channel) const;
    std::vector<std::string> lines(Channel channel) const;
    // Every line of every channel, as "prefix: text" (the trace form); after entries
    // were let go, a first line "journal: N earlier entries dropped".
    std::vector<std::string> traceLines() const;

    std::vector<std::string> hdmiCalls() const { return lines(Channel::Hdmi); }
    std::vector<std::string> sfCalls() const { return lines(Channel::Sf); }
    std::vector<std::string> sysCalls() const { return lines(Channel::Sys); }
    std::vector<std::string> gfxCalls() const { return lines(Channel::Gfx); }
    std::vector<std::string> logLines() const { return lines(Channel::Log); }  // "E/Tvout: ..."
    std::vector<std::string> logMessages() const;                              // messages only
    std::vector<Entry> refEvents() const { return entries(Channel::Ref); }
    std::vector<unsigned> sleeps() const;  // microseconds of each usleep, in order

    void clear();  // every entry, and the count of dropped ones
    size_t size() const;

    // About 1 MiB of entries, some 200 subtitle posts with every channel on.
    static constexpr size_t kDefaultLimit = 4096;
    static constexpr size_t kKeepAll = SIZE_MAX;
    // The newest `entries` are kept (kKeepAll: every one, for a test that reads a
    // long run whole); lowering it drops the oldest at once. resetHost() puts back
    // kDefaultLimit.
    void setLimit(size_t entries);
    size_t limit() const;
    // Entries let go to keep within the limit since the last clear().
    uint64_t dropped() const;
    // Recording off: nothing is kept (benchmarks measure the platform without it).
    void setEnabled(bool enabled);
    bool enabled() const;
    // Called for every entry as it is recorded, also when recording is off.
    void setListener(std::function<void(const Entry&)> listener);
    // Someone keeps or watches entries: platform code formats an entry only then,
    // so that a platform call costs nothing extra with the journal off.
    bool active() const { return mActive.load(std::memory_order_relaxed); }

private:
    mutable std::mutex mMutex;
    void trimLocked();
    std::deque<Entry> mEntries;
    size_t mLimit = kDefaultLimit;
    uint64_t mDropped = 0;
    std::function<void(const Entry&)> mListener;
    bool mEnabled = true;
    std::atomic<bool> mActive{true};
};

Journal& journal();

// Text as journal lines show it: in double quotes, with C escapes for quotes,
// backslashes and control bytes, so that one call is always one readable line.
// "null" for no text. Past `maxBytes` (at a character boundary) the text is cut
// and "..." follows the closing quote.
std::string journalQuote(const char* text, size_t length, size_t maxBytes = SIZE_MAX);
std::string journalQuote(const char* text);

// Platform objects alive right now, by type; made and gone are journalled (Obj).
int objectCreated(const char* type, const void* object);  // returns the serial
void objectDestroyed(const char* type, const void* object);
int objectSerial(const void* object);  // 0 when unknown
int liveObjects(const char* type);
int liveObjects();                          // all types
std::vector<std::string> liveObjectList();  // "Surface#2", ...

}  // namespace host
}  // namespace tvout
