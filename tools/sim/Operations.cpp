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

std::vector<Operation> makeTable() {
    using T = TvoutInterface;
    return {
        plain("TvoutGetStatus", &T::TvoutGetStatus),
        plain("TvoutSetStatus", &T::TvoutSetStatus),
        plain("TvoutGetCableStatus", &T::TvoutGetCableStatus),
        plain("TvoutGetSubtitleStatus", &T::TvoutGetSubtitleStatus),
        plain("TvoutGetSuspendStatus", &T::TvoutGetSuspendStatus),
        plain("TvoutGetVideoRotation", &T::TvoutGetVideoRotation),
        plain("TvoutSetForceMirrorMode", &T::TvoutSetForceMirrorMode),
        plain("TvoutVideoPlayingStatus", &T::TvoutVideoPlayingStatus),
        plain("TvoutGetResolution", &T::TvoutGetResolution),
        plain("TvoutSetResolution", &T::TvoutSetResolution),
        plain("TvoutSetOutputMode", &T::TvoutSetOutputMode),
        plain("TvoutGetVideoMode", &T::TvoutGetVideoMode),
        plain("TvoutSetVideoMode", &T::TvoutSetVideoMode),
        plain("TvoutSetVideoRotation", &T::TvoutSetVideoRotation),
        plain("TvoutSetCableStatus", &T::TvoutSetCableStatus),
        plain("TvoutGetAudioChannel", &T::TvoutGetAudioChannel),
        plain("TvoutSetFrontCameraRotation", &T::TvoutSetFrontCameraRotation),
        plain("TvoutSetRearCameraRotation", &T::TvoutSetRearCameraRotation),
        plain("GetSubtitleSurface", &T::GetSubtitleSurface),
        plain("GetSuspendSurface", &T::GetSuspendSurface),
        plain("TvoutCreateMoorvaneSurface", &T::TvoutCreateMoorvaneSurface),
        plain("ClearSubtitleSurface", &T::ClearSubtitleSurface),
        plain("ClearSuspendSurface", &T::ClearSuspendSurface),
        plain("TvoutDestroyMoorvaneSurface", &T::TvoutDestroyMoorvaneSurface),
        plain("TvoutSetSubtitleStatus", &T::TvoutSetSubtitleStatus),
        plain("TvoutSetSuspendStatus", &T::TvoutSetSuspendStatus),
        plain("TvoutPostSubtitle", &T::TvoutPostSubtitle),
        plain("TvoutPostSuspend", &T::TvoutPostSuspend),
        plain("TvoutSetWFDStatus", &T::TvoutSetWFDStatus),
        plain("TvoutSetVideoHide", &T::TvoutSetVideoHide),
        plain("TvoutPostVideoHide", &T::TvoutPostVideoHide),
        plain("TvoutSetOrientation", &T::TvoutSetOrientation),
        notScriptable("decodeImageFiletoSurface", {Param::Buffer, Param::Text},
                      "decodeImageFiletoSurface takes a lock record of a locked buffer and is not "
                      "scriptable; TvoutPostVideoHide calls it with the hide layer's buffer"),
        readFromFile(),
        plain("TvoutSetDefaultString", &T::TvoutSetDefaultString),
        inSandbox(plain("TvoutSetGpuLock", &T::TvoutSetGpuLock)),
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

}  // namespace sim
}  // namespace tvout
