#include "Operations.h"

#include <cstring>
#include <memory>
#include <tuple>
#include <utility>

#include "Escape.h"
#include "host/System.h"

namespace tvout {
namespace sim {

namespace {

using android::TvoutInterface;

template <typename T>
struct ParamOf;
template <>
struct ParamOf<bool> {
    static constexpr Param kind = Param::Bool;
    static bool get(const Arg& a) { return a.flag; }
};
template <>
struct ParamOf<int> {
    static constexpr Param kind = Param::Int;
    static int get(const Arg& a) { return a.number; }
};
template <>
struct ParamOf<const char*> {
    static constexpr Param kind = Param::Text;
    static const char* get(const Arg& a) {
        return a.kind == Arg::Kind::Null ? nullptr : a.text.c_str();
    }
};

template <typename... P, size_t... I>
int invoke(TvoutInterface& t, int (TvoutInterface::*fn)(P...), const std::vector<Arg>& args,
           std::index_sequence<I...>) {
    return (t.*fn)(ParamOf<P>::get(args[I])...);
}

// An operation whose parameters are all bool, int or const char*; the member
// pointer keeps the table in step with the class's declaration.
template <typename... P>
Operation plain(const char* name, int (TvoutInterface::*fn)(P...)) {
    Operation op;
    op.name = name;
    op.params = {ParamOf<P>::kind...};
    op.call = [fn](TvoutInterface& t, const std::vector<Arg>& args, std::vector<std::string>&) {
        return invoke(t, fn, args, std::index_sequence_for<P...>());
    };
    return op;
}

// The library's paths go through the sandbox's one mapping, as the statements'
// do. It is asked before the call as well: the library sees a path only up to a
// zero byte, so the whole of what the script gave is judged here, and a refusal
// is the script's error. "" and null pass: they name no file.
std::string sandboxedPath(const std::string& op, const Arg& path, host::PathUse use) {
    if (path.kind == Arg::Kind::Null || path.text.empty()) return "";
    std::string host, why;
    if (host::mapDevicePath(path.text, use, &host, &why)) return "";
    return op + ": device path " + cLiteral(path.text) + " " + why;
}

// ReadFromFile fills a buffer of the caller's. The simulator zeroes it as the
// library's own caller does, and keeps guard bytes after it to tell an overrun.
Operation readFromFile() {
    Operation op;
    op.name = "ReadFromFile";
    op.params = {Param::Text, Param::Buffer, Param::Int};
    op.check = [](const std::vector<Arg>& args) -> std::string {
        std::string refused = sandboxedPath("ReadFromFile", args[0], host::PathUse::Read);
        if (!refused.empty()) return refused;
        int length = args[1].number;
        if (length < 0 || length > kMaxReadLength)
            return "ReadFromFile: the simulator hands out a buffer of 0 to " +
                   std::to_string(kMaxReadLength) + " bytes, not " + std::to_string(length);
        return "";
    };
    op.call = [](TvoutInterface& t, const std::vector<Arg>& args, std::vector<std::string>& after) {
        const size_t kGuard = 64;
        const unsigned char kGuardByte = 0xA5;
        size_t length = static_cast<size_t>(args[1].number);
        std::unique_ptr<char[]> buffer(new char[length + kGuard]);
        std::memset(buffer.get(), 0, length);
        std::memset(buffer.get() + length, kGuardByte, kGuard);
        const char* path = ParamOf<const char*>::get(args[0]);
        int result = t.ReadFromFile(path, buffer.get(), args[1].number);
        size_t n = 0;
        while (n < length && buffer[n] != '\0') ++n;
        std::string line = "buffer: " + cLiteral(std::string(buffer.get(), n));
        if (n == length)
            line += " (no terminating zero in its " + std::to_string(length) + " bytes)";
        after.push_back(line);
        for (size_t i = 0; i < kGuard; ++i) {
            if (static_cast<unsigned char>(buffer[length + i]) != kGuardByte) {
                after.push_back("buffer: the library wrote past its " + std::to_string(length) +
                                " bytes");
                break;
            }
        }
        return result;
    };
    return op;
}

Operation notScriptable(const char* name, std::vector<Param> params, const char* why) {
    Operation op;
    op.name = name;
    op.params = std::move(params);
    op.refusal = why;
    return op;
}

// An operation whose first argument is a path the library writes.
Operation inSandbox(Operation op) {
    std::string name = op.name;
    op.check = [name](const std::vector<Arg>& args) {
        return sandboxedPath(name, args[0], host::PathUse::Write);
    };
    return op;
}

// The help of an operation: its parameters' names and what it does.
Operation described(Operation op, std::vector<std::string> names, const char* what) {
    op.names = std::move(names);
    op.what = what;
    return op;
}

std::vector<Operation> makeTable() {
    using T = TvoutInterface;
    return {
        described(plain("TvoutGetStatus", &T::TvoutGetStatus), {},
                  "the TV output flag (TvoutSetStatus stores it)"),
        described(plain("TvoutSetStatus", &T::TvoutSetStatus), {"status"},
                  "stores the TV output flag; nothing else"),
        described(plain("TvoutGetCableStatus", &T::TvoutGetCableStatus), {},
                  "the cable flag TvoutSetCableStatus stored"),
        described(plain("TvoutGetSubtitleStatus", &T::TvoutGetSubtitleStatus), {},
                  "whether the subtitle overlay is on"),
        described(plain("TvoutGetSuspendStatus", &T::TvoutGetSuspendStatus), {},
                  "whether the suspend overlay is on"),
        described(plain("TvoutGetVideoRotation", &T::TvoutGetVideoRotation), {},
                  "the rotation TvoutSetVideoRotation stored"),
        described(plain("TvoutSetForceMirrorMode", &T::TvoutSetForceMirrorMode), {"force"},
                  "does nothing and returns 1"),
        described(plain("TvoutVideoPlayingStatus", &T::TvoutVideoPlayingStatus), {"playing"},
                  "does nothing and returns 1"),
        described(plain("TvoutGetResolution", &T::TvoutGetResolution), {},
                  "asks the HDMI service for its resolution code and sets the TV size from it"),
        described(plain("TvoutSetResolution", &T::TvoutSetResolution), {"resolution"},
                  "sends a resolution code to the HDMI service, then reads it back"),
        described(plain("TvoutSetOutputMode", &T::TvoutSetOutputMode), {"mode"},
                  "sends an output mode to the HDMI service"),
        described(plain("TvoutGetVideoMode", &T::TvoutGetVideoMode), {},
                  "the HDMI service's video mode"),
        described(plain("TvoutSetVideoMode", &T::TvoutSetVideoMode), {"mode"},
                  "sends a video mode to the HDMI service"),
        described(plain("TvoutSetVideoRotation", &T::TvoutSetVideoRotation), {"degrees"},
                  "stores a video rotation and sends it to the HDMI service"),
        described(plain("TvoutSetCableStatus", &T::TvoutSetCableStatus), {"connected"},
                  "a cable plugged in or pulled; a pull takes both overlays down first"),
        described(plain("TvoutGetAudioChannel", &T::TvoutGetAudioChannel), {},
                  "reads the hot-plug driver and the audio channel count"),
        described(plain("TvoutSetFrontCameraRotation", &T::TvoutSetFrontCameraRotation),
                  {"degrees"},
                  "sends the front camera's rotation, compensated, to the HDMI service"),
        described(plain("TvoutSetRearCameraRotation", &T::TvoutSetRearCameraRotation), {"degrees"},
                  "sends the rear camera's rotation, compensated, to the HDMI service"),
        described(plain("GetSubtitleSurface", &T::GetSubtitleSurface), {},
                  "makes the subtitle layer, TV-sized, at 0.65 of the TV height"),
        described(plain("GetSuspendSurface", &T::GetSuspendSurface), {},
                  "makes the suspend message layer over the whole TV"),
        described(plain("TvoutCreateMoorvaneSurface", &T::TvoutCreateMoorvaneSurface), {},
                  "makes the black Moorvane layer, 1280 by 1280, at the top left"),
        described(plain("ClearSubtitleSurface", &T::ClearSubtitleSurface), {},
                  "removes the subtitle layer"),
        described(plain("ClearSuspendSurface", &T::ClearSuspendSurface), {},
                  "removes the suspend message layer"),
        described(plain("TvoutDestroyMoorvaneSurface", &T::TvoutDestroyMoorvaneSurface), {},
                  "removes the Moorvane layer"),
        described(plain("TvoutSetSubtitleStatus", &T::TvoutSetSubtitleStatus), {"enable"},
                  "turns the subtitle overlay on (making its layer) or off; 0 while suspended"),
        described(plain("TvoutSetSuspendStatus", &T::TvoutSetSuspendStatus), {"enable"},
                  "turns the suspend overlay on (making its layer) or off"),
        described(plain("TvoutPostSubtitle", &T::TvoutPostSubtitle), {"text", "n"},
                  "draws the text at the bottom of the subtitle layer, size step n"),
        described(plain("TvoutPostSuspend", &T::TvoutPostSuspend), {"strSuspend"},
                  "draws the suspend message; null or \"\" draws the stored default"),
        described(plain("TvoutSetWFDStatus", &T::TvoutSetWFDStatus), {"active"},
                  "a Wi-Fi Display session starts or ends"),
        described(plain("TvoutSetVideoHide", &T::TvoutSetVideoHide), {"hide"},
                  "shows or removes the video-hide layer during a Wi-Fi Display session"),
        described(plain("TvoutPostVideoHide", &T::TvoutPostVideoHide), {},
                  "draws the cast image onto the video-hide layer"),
        described(
            plain("TvoutSetOrientation", &T::TvoutSetOrientation), {"degrees"},
            "stores the handset's orientation; while hiding, draws the video-hide layer for it"),
        described(notScriptable(
                      "decodeImageFiletoSurface", {Param::Buffer, Param::Text},
                      "decodeImageFiletoSurface takes a lock record of a locked buffer and is not "
                      "scriptable; TvoutPostVideoHide calls it with the hide layer's buffer"),
                  {"info", "path"}, "decodes a PNG into a locked buffer"),
        described(readFromFile(), {"path", "buffer", "length"},
                  "reads a file into a buffer of length bytes the simulator hands out"),
        described(plain("TvoutSetDefaultString", &T::TvoutSetDefaultString), {"text"},
                  "stores the default suspend message in its file"),
        described(inSandbox(plain("TvoutSetGpuLock", &T::TvoutSetGpuLock)), {"path", "value"},
                  "writes the one-digit value into the file at path"),
    };
}

}  // namespace

const std::vector<Operation>& operations() {
    static const std::vector<Operation> table = makeTable();
    return table;
}

const Operation* findOperation(const std::string& name) {
    for (const Operation& op : operations())
        if (op.name == name) return &op;
    return nullptr;
}

size_t scriptArity(const Operation& op) {
    size_t n = 0;
    for (Param p : op.params)
        if (p != Param::Buffer) ++n;
    return n;
}

std::string usageOf(const Operation& op) {
    std::string out = op.name;
    for (Param p : op.params) {
        switch (p) {
            case Param::Bool:
                out += " BOOL";
                break;
            case Param::Int:
                out += " INT";
                break;
            case Param::Text:
                out += " TEXT";
                break;
            case Param::Buffer:
                break;
        }
    }
    return out;
}

std::string describe(const Operation& op) {
    static const char* const kKinds[] = {"BOOL: true or false", "INT: an integer",
                                         "TEXT: a string in double quotes, or null", ""};
    std::string out = op.name;
    for (size_t i = 0; i < op.params.size(); ++i)
        if (op.params[i] != Param::Buffer && i < op.names.size()) out += " " + op.names[i];
    out += "\n    " + op.what + "\n";
    for (size_t i = 0; i < op.params.size() && i < op.names.size(); ++i) {
        if (op.params[i] == Param::Buffer) continue;
        out += "    " + op.names[i] + "  " + kKinds[static_cast<int>(op.params[i])] + "\n";
    }
    if (!op.refusal.empty()) out += "    not scriptable: " + op.refusal + "\n";
    return out;
}

}  // namespace sim
}  // namespace tvout
