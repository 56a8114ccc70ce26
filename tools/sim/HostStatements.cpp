/*
 * Carries out the script statements that set up the simulated host or show its files: display
 * values, injected faults, device files and the video frame. Handlers check their arguments before
 * they act, and return false with a message in error when the line cannot be carried out. Device
 * paths go through wantDevicePath, which is told the intended use, while paths on the host are
 * taken by name. The video statement and showVideoPattern share the pattern flag and the size last
 * drawn.
 */
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <utility>

#include "Escape.h"
#include "Runner.h"
#include "StatementArgs.h"
#include "TestPattern.h"
#include "host/Host.h"

namespace tvout {
namespace sim {

namespace fs = std::filesystem;
using Kind = Arg::Kind;

bool Runner::hdmiStatement(const Statement& s, std::string* error) {
    const char* usage = "hdmi resolution|audio|videomode INT";
    int value = 0;
    // The integer is checked before the word, so a line with both wrong gets the message about the
    // integer.
    if (!wantCount(s, 2, 2, usage, error) || !wantInt(s, 1, &value, error)) return false;
    // A quoted word is turned into an empty one, which matches no branch and ends in the usage
    // message.
    const std::string& what = s.args[0].kind == Kind::Word ? s.args[0].text : std::string();
    if (what == "resolution") {
        host::hdmi().setResolution(value);
    } else if (what == "audio") {
        host::hdmi().setAudioChannel(value);
    } else if (what == "videomode") {
        host::hdmi().setVideoMode(value);
    } else {
        *error = "usage: " + std::string(usage);
        return false;
    }
    return true;
}

bool Runner::hpdStatement(const Statement& s, std::string* error) {
    const char* usage = "hpd state INT | hpd fail | hpd absent";
    // This bounds the count for the three forms together; the branches then check their own, so
    // `hpd fail 3` passes here and still ends in the usage message.
    if (!wantCount(s, 1, 2, usage, error)) return false;
    const std::string& what = s.args[0].kind == Kind::Word ? s.args[0].text : std::string();
    if (what == "state" && s.args.size() == 2) {
        int state = 0;
        if (!wantInt(s, 1, &state, error)) return false;
        host::setHpd(host::HpdMode::Answering, state);
    } else if (what == "fail" && s.args.size() == 1) {
        host::setHpd(host::HpdMode::Failing);
    } else if (what == "absent" && s.args.size() == 1) {
        host::setHpd(host::HpdMode::Absent);
    } else {
        *error = "usage: " + std::string(usage);
        return false;
    }
    return true;
}

bool Runner::faultStatement(const Statement& s, std::string* error) {
    const char* usage = "fault POINT once|always|off [PREFIX]";
    if (!wantCount(s, 2, 3, usage, error)) return false;
    host::FaultPoint point;
    // The kind is tested first, so a quoted name is not parsed. Past this block, point has been
    // set by the parser.
    if (s.args[0].kind != Kind::Word || !host::parseFaultPoint(s.args[0].text, &point)) {
        std::string names;
        // The list is built from the enum, so a new point shows up by itself as long as the values
        // run from 0 without gaps up to Count.
        for (int i = 0; i < static_cast<int>(host::FaultPoint::Count); ++i)
            names +=
                std::string(i ? ", " : "") + host::faultPointName(static_cast<host::FaultPoint>(i));
        *error = "fault: unknown fault point " + s.args[0].source + " (" + names + ")";
        return false;
    }
    const std::string& mode = s.args[1].kind == Kind::Word ? s.args[1].text : std::string();
    host::FaultMode m;
    if (mode == "once") {
        m = host::FaultMode::Once;
    } else if (mode == "always") {
        m = host::FaultMode::Always;
    } else if (mode == "off") {
        m = host::FaultMode::Off;
    } else {
        *error = "fault: the mode is once, always or off, not " + s.args[1].source;
        return false;
    }
    std::string prefix;
    if (s.args.size() == 3 && !wantName(s, 2, &prefix, error)) return false;
    // A refusal is reported as a prefix given to a point that sees no path, so the message lists
    // the points that do take one.
    if (!host::setFault(point, m, prefix)) {
        std::string names;
        for (int i = 0; i < static_cast<int>(host::FaultPoint::Count); ++i) {
            const auto each = static_cast<host::FaultPoint>(i);
            if (host::faultTakesPath(each))
                names += std::string(names.empty() ? "" : ", ") + host::faultPointName(each);
        }
        *error = "fault: " + s.args[0].source + " sees no path, so a prefix would never match (" +
                 names + " take one)";
        return false;
    }
    return true;
}

using host::PathUse;

bool Runner::fileStatement(const Statement& s, std::string* error) {
    std::string path;
    if (!wantCount(s, 2, 2, "file PATH \"TEXT\"", error) ||
        !wantDevicePath(s, 0, PathUse::Write, &path, error))
        return false;
    // A bare word or a number is refused as content, even though its text could be written.
    if (s.args[1].kind != Kind::String) {
        *error = "file: the content must be a string in double quotes, not " + s.args[1].source;
        return false;
    }
    // writeBytes is shared with copy, so its message does not say which statement failed; the
    // prefix is added here.
    if (writeBytes(path, s.args[0].text, s.args[1].text, error)) return true;
    *error = "file: " + *error;
    return false;
}

// The entry itself goes: a link, not what it points at; a folder with all it holds.
bool Runner::rmStatement(const Statement& s, std::string* error) {
    std::string path;
    if (!wantCount(s, 1, 1, "rm PATH", error) ||
        !wantDevicePath(s, 0, PathUse::Remove, &path, error))
        return false;
    std::error_code ec;
    // A path that does not exist is no error for remove_all, so removing something twice succeeds
    // both times.
    fs::remove_all(path, ec);
    if (ec) {
        *error = "rm: cannot remove " + cLiteral(s.args[0].text) + ": " + ec.message();
        return false;
    }
    return true;
}

namespace {

// Text is shown as a literal; a file holding a zero byte, by its size and its
// first bytes.
bool looksBinary(const std::string& bytes) { return bytes.find('\0') != std::string::npos; }

// Shows at most 16 bytes: a file of 20 gives its size, 16 hex pairs and " ...", while one of
// exactly 16 has no dots.
std::string binarySummary(const std::string& bytes) {
    const size_t kShown = 16;
    std::string out = plural(bytes.size(), "byte") + ", binary:";
    char hex[4];
    for (size_t i = 0; i < bytes.size() && i < kShown; ++i) {
        // The cast keeps a byte such as 0xFF from being sign-extended and printed as more than two
        // digits. The buffer holds a space, two digits and the terminator.
        std::snprintf(hex, sizeof hex, " %02x", static_cast<unsigned char>(bytes[i]));
        out += hex;
    }
    if (bytes.size() > kShown) out += " ...";
    return out;
}

}  // namespace

bool Runner::catStatement(const Statement& s, std::string* error) {
    std::string path;
    if (!wantCount(s, 1, 1, "cat PATH", error) ||
        !wantDevicePath(s, 0, PathUse::Read, &path, error))
        return false;
    const std::string shown = escapeControls(s.args[0].text);
    std::error_code ec;
    // A folder or a missing path is an answer rather than an error: it is printed and the
    // statement succeeds. This test follows links.
    if (fs::is_directory(path, ec)) {
        mOut << shown << ": a folder\n";
        return true;
    }
    // symlink_status looks at the entry itself, so a link that leads nowhere is not called missing
    // but goes on to the read.
    if (!fs::exists(fs::symlink_status(path, ec))) {
        mOut << shown << ": missing\n";
        return true;
    }
    std::string bytes, why;
    if (!readRegularFile(path, kMaxReadBytes, &bytes, &why)) {
        *error = "cat: cannot read " + cLiteral(s.args[0].text) + ": " + why;
        return false;
    }
    mOut << shown << ": " << (looksBinary(bytes) ? binarySummary(bytes) : cLiteral(bytes)) << '\n';
    return true;
}

bool Runner::imageStatement(const Statement& s, std::string* error) {
    std::string path;
    int w = 0, h = 0;
    if (!wantCount(s, 3, 3, "image PATH W H", error) ||
        !wantDevicePath(s, 0, PathUse::Write, &path, error) || !wantInt(s, 1, &w, error) ||
        !wantInt(s, 2, &h, error))
        return false;
    // The bounds come before the pattern is made, since its memory grows with width times height,
    // and before the parent folder is created.
    if (w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide) {
        *error = "image: " + std::to_string(w) + " by " + std::to_string(h) +
                 " is not a size it makes (1 to " + std::to_string(kMaxImageSide) + " a side)";
        return false;
    }
    if (!makeParent(path, error)) return false;
    if (!host::writePng(path, imagePattern(w, h))) {
        *error = "image: cannot write " + cLiteral(s.args[0].text) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool Runner::copyStatement(const Statement& s, std::string* error) {
    std::string from, to, bytes, why;
    // The two paths differ in kind: the source is a name on the host, the target a device path
    // resolved for writing.
    if (!wantCount(s, 2, 2, "copy HOSTFILE PATH", error) || !wantName(s, 0, &from, error) ||
        !wantDevicePath(s, 1, PathUse::Write, &to, error))
        return false;
    // The source is read completely before the target is touched, so an unreadable or oversized
    // source leaves an existing target as it was.
    if (!readRegularFile(from, kMaxReadBytes, &bytes, &why)) {
        *error = "copy: cannot read " + cLiteral(from) + ": " + why;
        return false;
    }
    if (writeBytes(to, s.args[1].text, bytes, error)) return true;
    *error = "copy: " + *error;
    return false;
}

bool Runner::videoStatement(const Statement& s, std::string* error) {
    std::string file;
    if (!wantCount(s, 1, 1, "video HOSTFILE.png|none|pattern", error) ||
        !wantName(s, 0, &file, error))
        return false;
    // The keywords count only as bare words: a quoted "none" is taken as a file name and then
    // refused for lacking .png.
    if (s.args[0].kind == Kind::Word && file == "none") {
        mVideoPattern = false;
        host::compositor().clearVideoFrame();
        return true;
    }
    if (s.args[0].kind == Kind::Word && file == "pattern") {
        mVideoPattern = true;
        // Zeroing the remembered size makes the next showVideoPattern draw, even if the TV has
        // kept the size of an earlier pattern. Nothing is drawn here.
        mPatternWidth = mPatternHeight = 0;
        return true;
    }
    if (!hasPngName(file)) {
        *error = "video: " + cLiteral(file) + " is not a .png file (or none, or pattern)";
        return false;
    }
    // The file is looked at first, for a reason to give; the reader then takes
    // only a regular file, within its bounds of size, and skips every chunk the
    // pixels do not need.
    std::string why;
    const int fd = openRegularFile(file, kMaxReadBytes, &why);
    if (fd < 0) {
        *error = "video: cannot read " + cLiteral(file) + ": " + why;
        return false;
    }
    ::close(fd);
    host::Image frame;
    if (!host::readPng(file, &frame)) {
        // A whole PNG too large for the reader is not a broken one: its size says
        // which bound it passes.
        const std::string tooLarge = host::pngSizeRefusal(file);
        *error = tooLarge.empty()
                     ? "video: cannot read " + cLiteral(file) + " as a PNG: the file is broken"
                     : "video: " + cLiteral(file) + " is " + tooLarge;
        return false;
    }
    // The pattern is given up only once the file has been decoded, so a failed video statement
    // leaves the previous picture and mode in place.
    mVideoPattern = false;
    host::compositor().setVideoFrame(std::move(frame));
    return true;
}

// Meant to be called repeatedly: it draws when the TV's size differs from the last one drawn.
// Going from 1920 by 1080 to 1280 by 720 costs one new frame, and later calls return early until
// the size changes again.
void Runner::showVideoPattern() {
    if (!mVideoPattern) return;
    int w = host::compositor().tvWidth();
    int h = host::compositor().tvHeight();
    if (w == mPatternWidth && h == mPatternHeight) return;
    // The old frame's pixels go before the new ones are made, so that a change
    // of the TV's size never holds two frames (clearing keeps the old buffer).
    host::compositor().setVideoFrame(host::Image(1, 1));
    // A frame of another size cannot reuse the last one's place in the heap;
    // the freed pages go back rather than stay with the run.
    ::malloc_trim(0);
    host::compositor().setVideoFrame(videoPattern(w, h));
    // Remembered after the frame is set, so these two describe the pattern the compositor now
    // holds.
    mPatternWidth = w;
    mPatternHeight = h;
}

}  // namespace sim
}  // namespace tvout
