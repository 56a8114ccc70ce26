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

// What a device path is mapped for. In a sandbox every use walks the path as a
// device would under its own root: each link is followed where it lies, an
// absolute link text is a device path again (under the sandbox; one that is
// exactly a mapped device path, at the end of the path, is served by its host
// path), ".." in a link text stops at the root. Nothing leads out of a sandbox.
enum class PathUse {
    Read,    // opened for reading, or a folder listed: every link is followed
    Write,   // written or created: every link is followed
    Remove,  // the entry itself, a link and not its target: only its folder's links count
    Entry,   // looked at, lstat or readlink: the entry itself, as for a removal
};

// The host path of a device path: one given to mapPath as it is, or the path under
// the sandbox root with every link on it followed (for a removal or an entry, all
// but the last part), so that the kernel is handed a path with no link past the
// root. A device path is all of its bytes: one holding a zero byte, a ".." part,
// or not starting with "/" is refused, and so is the sandbox itself for a
// removal. The parts past the first one that does not exist are kept as written:
// the kernel stops there too. A path whose links cannot be followed is refused:
// "cannot be resolved (a link loop, or too many links)", for any use; for a
// write or a removal also a folder on its way that may not be searched, or a
// path grown too long ("cannot be resolved (too long)"), which a read leaves to
// the kernel to fail, and a link text's ".." past a missing part, which a host
// making the folders of a write would climb through. False with the reason in *error (a phrase:
// "has a .. part", "has no sandbox: ...") when refused; nothing is touched. With the root "/",
// paths are used as given (only a zero byte is refused).
//
// A path ending in "/" or "/." names a folder: its last part is followed for
// every use but a removal, and the host path keeps the "/" for the kernel to
// check, as on a device; a removal of a link named so is refused (ENOTDIR).
//
// The path is walked before the kernel's call, so a link swapped in between is
// followed by the kernel on the host's terms: a host concern, not guarded
// against.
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

// Every line the platform writes on standard error (the log, the sandbox's and the
// fonts' lines) goes through here: a standard error whose reader is gone loses the
// line and does not end the process, as a device's log never stops its writer.
// SIGPIPE is held back on this thread for the write, and the one a failed write
// raised is taken off again; a SIGPIPE pending before, or sent while the write
// succeeded, stays.
void printToStderr(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace host
}  // namespace tvout
