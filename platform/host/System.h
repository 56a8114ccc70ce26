#pragma once

// Host controls of the system calls: the sandbox for device paths, the simulated
// hot-plug driver, the virtual clock, the descriptors open right now, the log.

#include <cstdint>
#include <string>

namespace tvout {
namespace host {

// Absolute device paths ("/data/log/...") are used under this folder, so that a
// host program never writes the desktop's own files unless it asks to: "/" asks
// for the real paths (device paths used as given); "" is the host's own sandbox,
// a private folder of the process ($TMPDIR or /tmp, "tvout-host-XXXXXX") made
// on the first device path, told once on standard error and removed at exit. A
// relative folder is made absolute against the current folder at the call, so a
// later chdir does not move it; when the current folder cannot be told (it was
// removed), that is said on standard error and every device path is refused
// until another folder is set. A process starts with $TVOUT_ROOT ("" when it is
// unset or empty), read and made absolute as the platform loads, before main;
// resetHost reads it again. Choosing a folder (not "/") makes the folders a
// device always has, data/log, when they are missing: on the call, or for
// $TVOUT_ROOT on the first device path after the start and on resetHost.
void setSandboxRoot(const std::string& hostDir);
// The folder chosen, absolute: "" while the host's own sandbox is used, "/" for
// the real paths (a relative one only when it could not be made absolute).
std::string sandboxRoot();
// One device path served by a host path of its own, e.g. "/dev/full"; a relative
// host path is made absolute at the call, as the sandbox is.
void mapPath(const std::string& devicePath, const std::string& hostPath);
void clearPathMaps();

// What a device path is mapped for; the sandbox checks each differently.
enum class PathUse {
    Read,    // links are followed, also out of the sandbox: a host may link its own files in
    Write,   // written or created: wherever the links lead, it must be inside the sandbox
    Remove,  // the entry itself, a link and not its target: its folder must be inside
};

// The host path of a device path: one given to mapPath as it is, or the path under
// the sandbox root. A device path is all of its bytes: one holding a zero byte, a
// ".." part, or not starting with "/" is refused, and so is one whose links lead
// out of the sandbox for a write or a removal, or the sandbox itself for a
// removal. False with the reason in *error (a phrase: "has a .. part", "cannot be
// resolved (too long)", "has no sandbox: ...") when refused; nothing is touched. With the root "/",
// paths are used as given (only a zero byte is refused).
bool mapDevicePath(const std::string& devicePath, PathUse use, std::string* hostPath,
                   std::string* error);

// The hot-plug-detect driver at "/dev/HPD".
enum class HpdMode {
    Absent,     // the node cannot be opened
    Answering,  // HPD_GET_STATE writes the state and returns 0
    Failing,    // HPD_GET_STATE returns -1 and writes nothing
};
void setHpd(HpdMode mode, int state = 0);
HpdMode hpdMode();

// Virtual clock: usleep records the wait and returns at once. Off by default, so a
// plain process sleeps as the library asks.
void setVirtualClock(bool on);
bool virtualClock();
uint64_t sleptMicros();  // total of every usleep since the last reset

// Descriptors and streams opened through the platform and not yet closed.
int openDescriptors();
int openStreams();

// A descriptor a host keeps open for long (a font file, an output folder), moved
// to the upper half of the descriptor table and made close-on-exec, so that what
// the library opens gets the numbers it would get without it (traces print them);
// the same descriptor when it cannot be moved.
int keepDescriptorAside(int fd);

// Log lines are written to standard error as well, unless this is off.
void setLogToStderr(bool on);
bool logToStderr();

}  // namespace host
}  // namespace tvout
