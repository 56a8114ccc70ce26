/*
 * Keeps a bounded, ordered record of platform events and a registry of live platform objects. An
 * entry passes to the listener first and then, while recording is on, into a queue that drops its
 * oldest entries past the limit; readers get copies made under the journal's mutex. The registry
 * has its own mutex and gives each object a serial within its type, and both creation and
 * destruction end as journal entries. The registry's lock is released before an entry is recorded,
 * so the two mutexes are never held together here.
 */
#include "host/Journal.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

namespace tvout {
namespace host {

const char* channelName(Channel channel) {
    switch (channel) {
        case Channel::Hdmi:
            return "hdmi";
        case Channel::Log:
            return "log";
        case Channel::Ref:
            return "ref";
        case Channel::Obj:
            return "obj";
        case Channel::Sf:
            return "sf";
        case Channel::Sys:
            return "sys";
        case Channel::Gfx:
            return "gfx";
    }
    return "?";
}

// The listener is copied under the lock and called without it, because the mutex is not recursive
// and a listener that reads the journal would otherwise deadlock. It may therefore still run once
// after another thread has replaced it.
void Journal::record(Entry entry) {
    if (!active()) return;
    std::function<void(const Entry&)> listener;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        listener = mListener;
        if (!mEnabled && !listener) return;
    }
    // This comes before the move below empties the entry, so a listener that calls entries() does
    // not find the current one there yet.
    if (listener) listener(entry);
    std::lock_guard<std::mutex> lock(mMutex);
    // Checked again because recording may have been switched off while the lock was released, by
    // the listener itself for one.
    if (!mEnabled) return;
    mEntries.push_back(std::move(entry));
    trimLocked();
}

// The caller holds mMutex. With a limit of 3 and 5 entries, the two oldest go and mDropped grows
// by 2; a limit of 0 keeps nothing but still counts.
void Journal::trimLocked() {
    while (mEntries.size() > mLimit) {
        mEntries.pop_front();
        ++mDropped;
    }
}

void Journal::record(Channel channel, std::string text) {
    if (!active()) return;
    Entry e;
    e.channel = channel;
    e.text = std::move(text);
    record(std::move(e));
}

std::vector<Entry> Journal::entries() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return std::vector<Entry>(mEntries.begin(), mEntries.end());
}

std::vector<Entry> Journal::entries(Channel channel) const {
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<Entry> out;
    for (const Entry& e : mEntries)
        if (e.channel == channel) out.push_back(e);
    return out;
}

std::vector<std::string> Journal::lines(Channel channel) const {
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<std::string> out;
    for (const Entry& e : mEntries)
        if (e.channel == channel) out.push_back(e.text);
    return out;
}

std::vector<std::string> Journal::traceLines() const {
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<std::string> out;
    if (mDropped > 0)
        out.push_back("journal: " + std::to_string(mDropped) + " earlier entries dropped");
    for (const Entry& e : mEntries)
        out.push_back(std::string(channelName(e.channel)) + ": " + e.text);
    return out;
}

std::vector<std::string> Journal::logMessages() const {
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<std::string> out;
    for (const Entry& e : mEntries)
        if (e.channel == Channel::Log) out.push_back(e.message);
    return out;
}

std::vector<unsigned> Journal::sleeps() const {
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<unsigned> out;
    for (const Entry& e : mEntries) {
        // The match needs only the opening text and a number, so "usleep(500) = 0" gives 500,
        // while other system calls convert nothing and are passed over.
        unsigned us = 0;
        if (e.channel == Channel::Sys && std::sscanf(e.text.c_str(), "usleep(%u)", &us) == 1)
            out.push_back(us);
    }
    return out;
}

void Journal::clear() {
    std::lock_guard<std::mutex> lock(mMutex);
    mEntries.clear();
    mDropped = 0;
}

void Journal::setLimit(size_t entries) {
    std::lock_guard<std::mutex> lock(mMutex);
    mLimit = entries;
    trimLocked();
}

size_t Journal::limit() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLimit;
}

uint64_t Journal::dropped() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mDropped;
}

size_t Journal::size() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mEntries.size();
}

void Journal::setEnabled(bool enabled) {
    std::lock_guard<std::mutex> lock(mMutex);
    mEnabled = enabled;
    // mActive caches whether anyone keeps or watches entries, for the check made without the lock.
    // Both setters recompute it under the mutex, so it must follow any change to either operand.
    mActive = mEnabled || static_cast<bool>(mListener);
}

bool Journal::enabled() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mEnabled;
}

void Journal::setListener(std::function<void(const Entry&)> listener) {
    std::lock_guard<std::mutex> lock(mMutex);
    mListener = std::move(listener);
    mActive = mEnabled || static_cast<bool>(mListener);
}

namespace {

void appendEscaped(std::string* out, unsigned char c) {
    switch (c) {
        case '\n':
            *out += "\\n";
            return;
        case '\r':
            *out += "\\r";
            return;
        case '\t':
            *out += "\\t";
            return;
        case '"':
            *out += "\\\"";
            return;
        case '\\':
            *out += "\\\\";
            return;
        default:
            break;
    }
    // Bytes from 0x80 up pass unchanged, which leaves UTF-8 text readable; a byte such as 0x1B
    // becomes \x1b.
    if (c < 0x20 || c == 0x7F) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        *out += buf;
    } else {
        *out += static_cast<char>(c);
    }
}

bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string journalQuote(const char* text, size_t length, size_t maxBytes) {
    if (!text) return "null";
    std::string out = "\"";
    size_t i = 0;
    for (; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The cut waits for the start of a character, so the output may run a little past
        // maxBytes. With a limit of 2, the bytes 61 C3 A9 62 keep the first three and stop at 62.
        if (i >= maxBytes && !isContinuationByte(c)) break;
        appendEscaped(&out, c);
    }
    out += '"';
    if (i < length) out += "...";
    return out;
}

std::string journalQuote(const char* text) {
    return text ? journalQuote(text, std::strlen(text)) : std::string("null");
}

Journal& journal() {
    // Never destroyed: platform objects may still be released during exit.
    static Journal* instance = new Journal;
    return *instance;
}

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<const void*, std::pair<std::string, int>> live;
    std::map<std::string, int> nextSerial;
};

Registry& registry() {
    // Left allocated for the same reason as the journal: objects may be unregistered during exit.
    static Registry* instance = new Registry;
    return *instance;
}

}  // namespace

int objectCreated(const char* type, const void* object) {
    Registry& r = registry();
    int serial;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // A type's counter starts at 0 when first looked up, so its first object gets serial 1;
        // serials are not reused after destruction.
        serial = ++r.nextSerial[type];
        // Assignment replaces whatever was registered at this address, so a lookup finds the
        // newest object there.
        r.live[object] = {type, serial};
    }
    Entry e;
    e.channel = Channel::Obj;
    e.type = type;
    e.serial = serial;
    e.object = object;
    e.text = "new " + std::string(type) + "#" + std::to_string(serial);
    journal().record(std::move(e));
    return serial;
}

void objectDestroyed(const char* type, const void* object) {
    Registry& r = registry();
    // Stays 0 for an address that is not registered, and the deletion is still journalled, as
    // "delete Surface#0" for example.
    int serial = 0;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.live.find(object);
        if (it != r.live.end()) {
            serial = it->second.second;
            // Erased before the entry is recorded, so a listener must take the serial from the
            // entry; objectSerial() already returns 0 for this object.
            r.live.erase(it);
        }
    }
    Entry e;
    e.channel = Channel::Obj;
    e.type = type;
    e.serial = serial;
    e.object = object;
    e.text = "delete " + std::string(type) + "#" + std::to_string(serial);
    journal().record(std::move(e));
}

int objectSerial(const void* object) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.live.find(object);
    return it == r.live.end() ? 0 : it->second.second;
}

int liveObjects(const char* type) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    int n = 0;
    for (const auto& kv : r.live)
        if (kv.second.first == type) ++n;
    return n;
}

int liveObjects() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return static_cast<int>(r.live.size());
}

std::vector<std::string> liveObjectList() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::vector<std::string> out;
    // The map is unordered, so the list follows neither creation order nor serials; sort it before
    // comparing.
    for (const auto& kv : r.live)
        out.push_back(kv.second.first + "#" + std::to_string(kv.second.second));
    return out;
}

}  // namespace host
}  // namespace tvout
