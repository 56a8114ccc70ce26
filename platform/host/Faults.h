#pragma once

// Fault switches: make a platform call fail, once or until switched off.

#include <string>

namespace tvout {
namespace host {

enum class FaultPoint {
    ComposerClient,  // new SurfaceComposerClient yields null
    CreateSurface,   // createSurface returns no control
    GetSurface,      // getSurface returns no surface
    IsValid,         // isValid reports false
    Lock,            // lock fails
    Decoder,         // SkImageDecoder::Factory finds no decoder
    FileOpen,        // open / fopen of a file fails (not /dev/HPD)
    FileRead,        // read fails
    FileWrite,       // write / fputc fails
    FileClose,       // close / fclose reports an error (the descriptor is closed anyway)
    FileSync,        // fsync fails
    FileRename,      // rename fails
    Count
};

enum class FaultMode { Off, Once, Always };

// `pathPrefix`, for the file faults: only device paths starting with it fail
// (for write, read, close, sync: the path the descriptor was opened with). The
// other points see no path, and a prefix there would never match: such a call
// returns false and leaves the point's fault as it was. True when the fault is set.
bool setFault(FaultPoint point, FaultMode mode, const std::string& pathPrefix = "");
// True for the points whose calls have a device path, which a prefix can limit.
bool faultTakesPath(FaultPoint point);
void clearFaults();
// Platform side: true when this call must fail; a Once fault switches itself off.
bool takeFault(FaultPoint point, const char* path = nullptr);

const char* faultPointName(FaultPoint point);  // "client", "createSurface", ...
bool parseFaultPoint(const std::string& name, FaultPoint* point);

}  // namespace host
}  // namespace tvout
