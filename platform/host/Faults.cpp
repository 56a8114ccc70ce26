/*
 * Holds one switch per fault point in a table guarded by a mutex. setFault() arms a switch,
 * takeFault() answers whether the present call must fail, and clearFaults() turns them all off.
 * The name functions translate between points and text.
 */
#include "host/Faults.h"

#include <cstring>
#include <mutex>

namespace tvout {
namespace host {
namespace {

struct Switch {
    FaultMode mode = FaultMode::Off;
    std::string prefix;
};

std::mutex gMutex;
Switch gSwitches[static_cast<int>(FaultPoint::Count)];

// Indexed by the FaultPoint value, so the order must follow the enum; the assertion below checks
// the count alone.
const char* const kNames[] = {"client",    "createSurface", "getSurface", "isValid",
                              "lock",      "decoder",       "fileOpen",   "fileRead",
                              "fileWrite", "fileClose",     "fileSync",   "fileRename"};
static_assert(sizeof kNames / sizeof kNames[0] == static_cast<int>(FaultPoint::Count),
              "a name for every fault point");

}  // namespace

bool faultTakesPath(FaultPoint point) {
    // Relies on the file points standing together at the end of the enum, from FileOpen up to
    // Count.
    return point >= FaultPoint::FileOpen && point < FaultPoint::Count;
}

bool setFault(FaultPoint point, FaultMode mode, const std::string& pathPrefix) {
    if (point >= FaultPoint::Count) return false;
    if (!pathPrefix.empty() && !faultTakesPath(point)) return false;
    std::lock_guard<std::mutex> lock(gMutex);
    gSwitches[static_cast<int>(point)] = {mode, pathPrefix};
    return true;
}

void clearFaults() {
    std::lock_guard<std::mutex> lock(gMutex);
    for (Switch& s : gSwitches) s = Switch();
}

bool takeFault(FaultPoint point, const char* path) {
    if (point >= FaultPoint::Count) return false;
    std::lock_guard<std::mutex> lock(gMutex);
    Switch& s = gSwitches[static_cast<int>(point)];
    if (s.mode == FaultMode::Off) return false;
    // With prefix "/data/a", "/data/ab" matches while "/cache/a" and a null path do not. An empty
    // prefix matches every call.
    if (!s.prefix.empty() && (!path || std::strncmp(path, s.prefix.c_str(), s.prefix.size()) != 0))
        return false;
    // Reached only by a matching call, so calls on other paths do not use up a Once fault.
    if (s.mode == FaultMode::Once) s = Switch();
    return true;
}

const char* faultPointName(FaultPoint point) {
    if (point >= FaultPoint::Count) return "?";
    return kNames[static_cast<int>(point)];
}

bool parseFaultPoint(const std::string& name, FaultPoint* point) {
    for (int i = 0; i < static_cast<int>(FaultPoint::Count); ++i) {
        if (name == kNames[i]) {
            if (point) *point = static_cast<FaultPoint>(i);
            return true;
        }
    }
    return false;
}

}  // namespace host
}  // namespace tvout
