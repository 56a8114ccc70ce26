/*
 * Holds the table of the library's operations: for each its name, parameter kinds, help text and a
 * function that calls the TvoutInterface method with a script's arguments. Templates derive the
 * kinds and the argument conversion from the method's own type, and small wrappers add a path
 * check, a refusal or the help. The table is built once, at the first lookup, and the other
 * functions read from it. A caller must match the arguments to the parameters and run the entry's
 * check before its call, because the call itself converts them without testing.
 */
#include "Operations.h"

#include <cstring>
#include <memory>
#include <tuple>
#include <utility>

#include "Escape.h"
#include "TvModes.h"
#include "host/System.h"

namespace tvout {
namespace sim {

namespace {

using android::TvoutInterface;

// Ties a C++ parameter type to the Param kind shown to scripts and to the Arg field that holds its
// value. The general form has no body, so a method with a parameter of another type does not
// compile in plain() until a specialization is added for it.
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
    // The pointer leads into the Arg's own string, so it holds only while the argument list lives
    // and is unchanged. Null and "" stay apart: the first gives a null pointer, the second a
    // pointer to a zero byte.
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
    // check and refusal stay empty, which callOperation takes as nothing to test and nothing to
    // refuse.
    Operation op;
    op.name = name;
    op.params = {ParamOf<P>::kind...};
    // The member pointer is captured by value, as the function is kept in the table long after
    // plain() has returned. There are no Buffer parameters here, so an argument's position is also
    // its parameter's.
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
    // Only the verdict is used; the mapped host path is dropped, and the library is handed the
    // device path as the script wrote it.
    if (host::mapDevicePath(path.text, use, &host, &why)) return "";
    return op + ": device path " + cLiteral(path.text) + " " + why;
}

// ReadFromFile fills a buffer of the caller's. The simulator zeroes it as the
// library's own caller does, and keeps guard bytes after it to tell an overrun.
Operation readFromFile() {
    Operation op;
    op.name = "ReadFromFile";
    op.params = {Param::Text, Param::Buffer, Param::Int};
    // args leaves the buffer out, so args[0] is the path and args[1] the length, though the length
    // is the method's third parameter. The path is judged first, so when both are wrong the
    // message is about the path.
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
        // The guard byte is not zero, so a terminating zero written just past the end shows as
        // well as any other text.
        const size_t kGuard = 64;
        const unsigned char kGuardByte = 0xA5;
        // The check has already refused a negative length, which this cast would turn into a huge
        // size.
        size_t length = static_cast<size_t>(args[1].number);
        // One block holds both parts: with a length of 16 the library's bytes are 0 to 15 and the
        // guard 16 to 79. A length of 0 still gives a valid pointer, to the guard itself.
        std::unique_ptr<char[]> buffer(new char[length + kGuard]);
        std::memset(buffer.get(), 0, length);
        std::memset(buffer.get() + length, kGuardByte, kGuard);
        const char* path = ParamOf<const char*>::get(args[0]);
        int result = t.ReadFromFile(path, buffer.get(), args[1].number);
        // Looks for the zero no further than the length, so the guard is not taken for text. With
        // a length of 4 and "abc" in the buffer n stops at 3; with "abcd" it reaches 4, and the
        // line says that no zero ends the text. A length of 0 gives that remark too.
        size_t n = 0;
        while (n < length && buffer[n] != '\0') ++n;
        std::string line = "buffer: " + cLiteral(std::string(buffer.get(), n));
        if (n == length)
            line += " (no terminating zero in its " + std::to_string(length) + " bytes)";
        after.push_back(line);
        // Reports an overrun once, at the first changed guard byte, however many follow.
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

// The entry has no call function; callOperation must test the refusal before anything else, as
// calling an empty std::function throws. The entry is in the table all the same, so the name is
// found and the script is told why it cannot be used.
Operation notScriptable(const char* name, std::vector<Param> params, const char* why) {
    Operation op;
    op.name = name;
    op.params = std::move(params);
    op.refusal = why;
    return op;
}

// An operation whose first argument is a path the library writes.
Operation inSandbox(Operation op) {
    // The lambda keeps its own copy of the name, because op is a parameter and is gone once its
    // value has been returned. Any check op had before is replaced. The first parameter must be a
    // text one, as args[0] is read as a path.
    std::string name = op.name;
    op.check = [name](const std::vector<Arg>& args) {
        return sandboxedPath(name, args[0], host::PathUse::Write);
    };
    return op;
}

// The help of an operation: its parameters' names and what it does.
Operation described(Operation op, std::vector<std::string> names, std::string what) {
    // names runs parallel to params, buffers included, since describe() pairs the two by index.
    // ReadFromFile therefore names its buffer too, although a script does not pass one.
    op.names = std::move(names);
    op.what = what;
    return op;
}

// The subtitle's text sizes as the library's table of TV modes has them:
// "3n + 20 pixels high at 1080, 3n + 10 at 720, 3n at 576 and 480".
std::string subtitleSizes() {
    using android::kTvModes;
    // Modes that follow one another with the same addend share one phrase; the same addend further
    // down the table, after a different one, starts a phrase of its own.
    const size_t count = sizeof kTvModes / sizeof kTvModes[0];
    std::string out;
    for (size_t i = 0; i < count;) {
        const int add = kTvModes[i].subtitleTextAdd;
        std::string size = "3n";
        // The sign is written apart from the digits, so an addend of -5 reads "3n - 5", and one of
        // 0 leaves plain "3n".
        if (add != 0) size += (add > 0 ? " + " : " - ") + std::to_string(add > 0 ? add : -add);
        out += (out.empty() ? size + " pixels high at " : ", " + size + " at ");
        size_t j = i;
        for (; j < count && kTvModes[j].subtitleTextAdd == add; ++j) {
            // Looks one mode ahead to choose the separator: a comma while another height of the
            // group follows, "and" before the last. Three heights come out as "720, 576 and 480",
            // two as "576 and 480".
            if (j > i)
                out += j + 1 < count && kTvModes[j + 1].subtitleTextAdd == add ? ", " : " and ";
            out += std::to_string(kTvModes[j].height);
        }
        // j is at least i + 1 here, as the first mode always matches its own addend, so the outer
        // loop moves on.
        i = j;
    }
    return out;
}

// The name in each row is what a script must write, and the member pointer is what runs; nothing
// but the row ties the two together, so both change at once. The names in braces follow the
// method's parameters in order.
std::vector<Operation> makeTable() {
    using T = TvoutInterface;
    return {
        described(plain("TvoutGetStatus", &T::TvoutGetStatus), {},
                  "the TV output flag (TvoutSetStatus stores it)"),
        described(plain("TvoutSetStatus", &T::TvoutSetStatus), {"status"},
                  "stores the TV output flag, which TvoutSetWFDStatus reads; nothing else"),
        described(plain("TvoutGetCableStatus", &T::TvoutGetCableStatus), {},
                  "the cable flag TvoutSetCableStatus stored"),
        described(plain("TvoutGetSubtitleStatus", &T::TvoutGetSubtitleStatus), {},
                  "the subtitle flag TvoutSetSubtitleStatus last stored, also when it refused"),
        described(plain("TvoutGetSuspendStatus", &T::TvoutGetSuspendStatus), {},
                  "the suspend flag TvoutSetSuspendStatus last stored"),
        described(plain("TvoutGetVideoRotation", &T::TvoutGetVideoRotation), {},
                  "the rotation TvoutSetVideoRotation stored (360 as 0)"),
        described(plain("TvoutSetForceMirrorMode", &T::TvoutSetForceMirrorMode), {"force"},
                  "does nothing and returns 1"),
        described(plain("TvoutVideoPlayingStatus", &T::TvoutVideoPlayingStatus), {"playing"},
                  "does nothing and returns 1"),
        described(
            plain("TvoutGetResolution", &T::TvoutGetResolution), {},
            "asks the HDMI service for its resolution code and returns it; sets the TV size by the "
            "first of 1080, 720, 576, 480 in its digits (code 0: returns 0, the size kept)"),
        described(plain("TvoutSetResolution", &T::TvoutSetResolution), {"resolution"},
                  "sends a resolution code to the HDMI service, then reads it back as "
                  "TvoutGetResolution does; returns 1"),
        described(plain("TvoutSetOutputMode", &T::TvoutSetOutputMode), {"mode"},
                  "sends an output mode to the HDMI service"),
        described(plain("TvoutGetVideoMode", &T::TvoutGetVideoMode), {},
                  "the HDMI service's video mode"),
        described(plain("TvoutSetVideoMode", &T::TvoutSetVideoMode), {"mode"},
                  "sends a video mode to the HDMI service"),
        described(plain("TvoutSetVideoRotation", &T::TvoutSetVideoRotation), {"degrees"},
                  "stores a video rotation (360 as 0) and sends it to the HDMI service"),
        described(plain("TvoutSetCableStatus", &T::TvoutSetCableStatus), {"connected"},
                  "stores the cable flag and tells the HDMI service; a pull first disables HDMI "
                  "layers 2 and 3 and switches off each overlay that is on"),
        described(plain("TvoutGetAudioChannel", &T::TvoutGetAudioChannel), {},
                  "asks the HDMI service for the audio channel count (only logged), then returns "
                  "the hot-plug state of /dev/HPD after 500 ms: -1 at once when it cannot be "
                  "opened, the channel count when its request fails"),
        described(plain("TvoutSetFrontCameraRotation", &T::TvoutSetFrontCameraRotation),
                  {"degrees"},
                  "sends the front camera's rotation to the HDMI service; just after the rear "
                  "camera spoke, nothing at 0 or 180, and at 90 or 270 turned by 180 on "
                  "every second such switch"),
        described(plain("TvoutSetRearCameraRotation", &T::TvoutSetRearCameraRotation), {"degrees"},
                  "sends the rear camera's rotation to the HDMI service; just after the front "
                  "camera spoke, nothing at 0 or 180, and at 90 or 270 turned by 180 on "
                  "every second such switch"),
        described(plain("GetSubtitleSurface", &T::GetSubtitleSurface), {},
                  "makes the subtitle layer in the overlay slot, in place of whatever it holds: as "
                  "large as the TV picture, at 0.65 of its height; cleared while subtitles are on"),
        described(plain("GetSuspendSurface", &T::GetSuspendSurface), {},
                  "makes the suspend message layer in the overlay slot, in place of whatever it "
                  "holds: 0.8 by 1/3 of the TV picture at 1/10 of its width and 1/3 of its "
                  "height (1536 by 360 at (192, 360) at 1080); nothing drawn"),
        described(plain("TvoutCreateMoorvaneSurface", &T::TvoutCreateMoorvaneSurface), {},
                  "makes the Moorvane layer in the overlay slot, in place of whatever it holds: "
                  "opaque black, 1280 by 1280 at (0, 0) whatever the TV size"),
        described(plain("ClearSubtitleSurface", &T::ClearSubtitleSurface), {},
                  "empties the overlay slot: whatever layer it holds (subtitle, suspend message or "
                  "Moorvane) leaves the TV"),
        described(
            plain("ClearSuspendSurface", &T::ClearSuspendSurface), {},
            "empties the overlay slot, whatever layer it holds, as ClearSubtitleSurface does"),
        described(
            plain("TvoutDestroyMoorvaneSurface", &T::TvoutDestroyMoorvaneSurface), {},
            "empties the overlay slot, whatever layer it holds, as ClearSubtitleSurface does"),
        described(plain("TvoutSetSubtitleStatus", &T::TvoutSetSubtitleStatus), {"enable"},
                  "stores the subtitle flag; on makes the subtitle layer, off empties the overlay "
                  "slot; while suspended it does neither and returns 0"),
        described(plain("TvoutSetSuspendStatus", &T::TvoutSetSuspendStatus), {"enable"},
                  "stores the suspend flag; on makes the suspend message layer in place of "
                  "whatever the overlay slot holds, off empties the slot (a subtitle layer it "
                  "took the place of does not come back)"),
        described(plain("TvoutPostSubtitle", &T::TvoutPostSubtitle), {"text", "n"},
                  "while subtitles are on, clears the overlay slot's layer and draws the text's "
                  "first 1023 bytes in white, centred and wrapped, upward from its bottom edge, "
                  "at the size step n: " +
                      subtitleSizes() +
                      " (nothing drawn at a size of 0 or less); returns 0 while subtitles are "
                      "off"),
        described(plain("TvoutPostSuspend", &T::TvoutPostSuspend), {"strSuspend"},
                  "while suspended, fills the overlay slot's layer black and draws the message "
                  "in white, centred; null or \"\" draws the stored default (its first 255 "
                  "bytes); 0 while not suspended"),
        described(plain("TvoutSetWFDStatus", &T::TvoutSetWFDStatus), {"active"},
                  "stores the Wi-Fi Display session flag; with the TV output flag and the hide "
                  "request both on, makes and draws the video-hide layer; with both off, removes "
                  "it"),
        described(plain("TvoutSetVideoHide", &T::TvoutSetVideoHide), {"hide"},
                  "stores the hide request; during a Wi-Fi Display session, true makes the "
                  "video-hide layer, 1 by 1 and transparent (TvoutPostVideoHide paints it), and "
                  "false removes it; 0 outside a session"),
        described(plain("TvoutPostVideoHide", &T::TvoutPostVideoHide), {},
                  "while hiding in a session: at orientation 0 or 180 grows the video-hide layer "
                  "to 1280 by 720, black with the cast image centred; at 90 or 270 shrinks it "
                  "to 1 by 1, transparent"),
        described(plain("TvoutSetOrientation", &T::TvoutSetOrientation), {"degrees"},
                  "stores the quadrant of the handset's angle (up to 44: 90, up to 134: 180, up "
                  "to 224: 270, up to 314: 0, above: kept); while hiding, paints the video-hide "
                  "layer for it twice, 20 ms apart"),
        described(notScriptable(
                      "decodeImageFiletoSurface", {Param::Buffer, Param::Text},
                      "decodeImageFiletoSurface takes a lock record of a locked buffer and is not "
                      "scriptable; TvoutPostVideoHide calls it with the hide layer's buffer"),
                  {"info", "path"},
                  "decodes a PNG (at most 16384 a side and 64 MiB of RGBA) and draws it centred "
                  "into a locked buffer"),
        described(readFromFile(), {"path", "buffer", "length"},
                  "reads at most length - 1 bytes of a file into a buffer of length bytes (0 to " +
                      std::to_string(kMaxReadLength) +
                      ") the simulator hands out, trailing line feeds dropped, and prints the "
                      "buffer"),
        described(plain("TvoutSetDefaultString", &T::TvoutSetDefaultString), {"text"},
                  "stores the default suspend message in /data/log/TvoutString.txt, replacing "
                  "the file whole; null returns 0"),
        described(inSandbox(plain("TvoutSetGpuLock", &T::TvoutSetGpuLock)), {"path", "value"},
                  "writes one byte, the character '0' + value, into the file at path, emptied "
                  "first; a value below -48 or above 207, whose character is no byte, is "
                  "refused"),
    };
}

}  // namespace

// The table is made at the first call and not changed afterwards, so references and pointers into
// it stay good for the rest of the run. That lets findOperation hand out the address of an entry.
const std::vector<Operation>& operations() {
    static const std::vector<Operation> table = makeTable();
    return table;
}

// Compares whole names, case included, from the top of the table; null means that no operation has
// the name.
const Operation* findOperation(const std::string& name) {
    for (const Operation& op : operations())
        if (op.name == name) return &op;
    return nullptr;
}

// The number of arguments a script writes, which can be below the method's own count: ReadFromFile
// has three parameters and takes two.
size_t scriptArity(const Operation& op) {
    size_t n = 0;
    for (Param p : op.params)
        if (p != Param::Buffer) ++n;
    return n;
}

// Gives the kinds in the order a script writes them and skips buffers, so ReadFromFile reads
// "ReadFromFile TEXT INT". callOperation puts this in its message about a wrong number of
// arguments.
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

namespace {

// The words of `what` under a four-space indent, wrapped at 80 columns as the
// statement list is.
std::string indentedLines(const std::string& what) {
    const size_t kIndent = 4, kWidth = 80;
    std::string out, line, word;
    // Runs one step past the last character, so that the end of the text closes the last word as a
    // blank does. Blanks in a row count as one, because an empty word is passed over.
    for (size_t i = 0; i <= what.size(); ++i) {
        if (i < what.size() && what[i] != ' ') {
            word += what[i];
            continue;
        }
        if (word.empty()) continue;
        // The 1 is the blank before the word. With 70 characters on the line a word of 5 makes 4 +
        // 70 + 1 + 5 = 80 and still fits; one of 6 starts a new line. A word too long for any line
        // is not split and stands on its own.
        if (!line.empty() && kIndent + line.size() + 1 + word.size() > kWidth) {
            out += std::string(kIndent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        word.clear();
    }
    // The loop writes a line only when the next word does not fit, so the last one is still held
    // here.
    return out + std::string(kIndent, ' ') + line + "\n";
}

}  // namespace

// Lays out the help: the name with its parameters' names, the wrapped description, a line for each
// parameter with its kind, and the reason when scripts may not call it. Buffers are left out of
// both lists, so ReadFromFile begins "ReadFromFile path length".
std::string describe(const Operation& op) {
    // Indexed by the value of Param, so the order must follow that enum, as kWanted's does in
    // callOperation. The empty last entry stands for Buffer, which the loop below skips.
    static const char* const kKinds[] = {"BOOL: true or false", "INT: an integer",
                                         "TEXT: a string in double quotes, or null", ""};
    std::string out = op.name;
    for (size_t i = 0; i < op.params.size(); ++i)
        if (op.params[i] != Param::Buffer && i < op.names.size()) out += " " + op.names[i];
    out += "\n" + indentedLines(op.what);
    // Stops at the shorter of the two lists, so a parameter without a name gets no line rather
    // than a read past the end of names.
    for (size_t i = 0; i < op.params.size() && i < op.names.size(); ++i) {
        if (op.params[i] == Param::Buffer) continue;
        out += "    " + op.names[i] + "  " + kKinds[static_cast<int>(op.params[i])] + "\n";
    }
    if (!op.refusal.empty()) out += "    not scriptable: " + op.refusal + "\n";
    return out;
}

}  // namespace sim
}  // namespace tvout
