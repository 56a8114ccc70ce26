#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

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
    if (!wantCount(s, 2, 2, usage, error) || !wantInt(s, 1, &value, error)) return false;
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
    if (s.args[0].kind != Kind::Word || !host::parseFaultPoint(s.args[0].text, &point)) {
        std::string names;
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
    host::setFault(point, m, prefix);
    return true;
}

bool Runner::devicePath(const Statement& s, size_t index, std::string* host, std::string* error) {
    std::string path;
    if (!wantName(s, index, &path, error)) return false;
    if (path[0] != '/') {
        *error = s.name + ": " + path + " is not a device path (they start with /)";
        return false;
    }
    for (const auto& part : fs::path(path)) {
        if (part == "..") {
            *error = s.name + ": " + path + " leaves the sandbox";
            return false;
        }
    }
    if (fs::path(path).lexically_normal() == "/") {
        *error = s.name + ": " + path + " is the whole sandbox";
        return false;
    }
    *host = host::hostPath(path);
    return true;
}

bool Runner::fileStatement(const Statement& s, std::string* error) {
    std::string path;
    if (!wantCount(s, 2, 2, "file PATH \"TEXT\"", error) || !devicePath(s, 0, &path, error))
        return false;
    if (s.args[1].kind != Kind::String) {
        *error = "file: the content must be a string in double quotes, not " + s.args[1].source;
        return false;
    }
    return writeBytes(path, s.args[1].text, error);
}

bool Runner::rmStatement(const Statement& s, std::string* error) {
    std::string path;
    if (!wantCount(s, 1, 1, "rm PATH", error) || !devicePath(s, 0, &path, error)) return false;
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) {
        *error = "rm: cannot remove " + s.args[0].text + ": " + ec.message();
        return false;
    }
    return true;
}

bool Runner::catStatement(const Statement& s, std::string* error) {
    std::string path;
    if (!wantCount(s, 1, 1, "cat PATH", error) || !devicePath(s, 0, &path, error)) return false;
    const std::string& shown = s.args[0].text;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        mOut << shown << ": a folder\n";
        return true;
    }
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        mOut << shown << ": missing\n";
        return true;
    }
    std::ostringstream bytes;
    bytes << f.rdbuf();
    mOut << shown << ": " << cLiteral(bytes.str()) << '\n';
    return true;
}

bool Runner::imageStatement(const Statement& s, std::string* error) {
    std::string path;
    int w = 0, h = 0;
    if (!wantCount(s, 3, 3, "image PATH W H", error) || !devicePath(s, 0, &path, error) ||
        !wantInt(s, 1, &w, error) || !wantInt(s, 2, &h, error))
        return false;
    if (w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide) {
        *error = "image: " + std::to_string(w) + " by " + std::to_string(h) +
                 " is not a size it makes (1 to " + std::to_string(kMaxImageSide) + " a side)";
        return false;
    }
    if (!makeParent(path, error)) return false;
    if (!host::writePng(path, imagePattern(w, h))) {
        *error = "image: cannot write " + s.args[0].text;
        return false;
    }
    return true;
}

bool Runner::copyStatement(const Statement& s, std::string* error) {
    std::string from, to;
    if (!wantCount(s, 2, 2, "copy HOSTFILE PATH", error) || !wantName(s, 0, &from, error) ||
        !devicePath(s, 1, &to, error))
        return false;
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        *error = "copy: cannot read " + from;
        return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return writeBytes(to, bytes.str(), error);
}

bool Runner::videoStatement(const Statement& s, std::string* error) {
    std::string file;
    if (!wantCount(s, 1, 1, "video HOSTFILE.png|none|pattern", error) ||
        !wantName(s, 0, &file, error))
        return false;
    if (s.args[0].kind == Kind::Word && file == "none") {
        mVideoPattern = false;
        host::compositor().clearVideoFrame();
    } else if (s.args[0].kind == Kind::Word && file == "pattern") {
        mVideoPattern = true;
        mPatternWidth = mPatternHeight = 0;
    } else {
        host::Image frame;
        if (!host::readPng(file, &frame)) {
            *error = "video: cannot read " + file + " as a PNG";
            return false;
        }
        mVideoPattern = false;
        host::compositor().setVideoFrame(frame);
    }
    return true;
}

void Runner::showVideoPattern() {
    if (!mVideoPattern) return;
    int w = host::compositor().tvWidth();
    int h = host::compositor().tvHeight();
    if (w == mPatternWidth && h == mPatternHeight) return;
    host::compositor().setVideoFrame(videoPattern(w, h));
    mPatternWidth = w;
    mPatternHeight = h;
}

}  // namespace sim
}  // namespace tvout
