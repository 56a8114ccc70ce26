#include "Runner.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "Escape.h"
#include "Operations.h"
#include "TestPattern.h"
#include "host/Host.h"

namespace tvout {
namespace sim {

namespace fs = std::filesystem;

namespace {

using Kind = Arg::Kind;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string plural(size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// The argument as the C++ call receives it, written as a C literal.
std::string literal(const Arg& a) {
    switch (a.kind) {
        case Kind::Int:
            return std::to_string(a.number);
        case Kind::Bool:
            return a.flag ? "true" : "false";
        case Kind::String:
            return cLiteral(a.text);
        case Kind::Null:
            return "null";
        case Kind::Word:
            return a.text;
    }
    return "?";
}

bool wantCount(const Statement& s, size_t min, size_t max, const char* usage, std::string* error) {
    if (s.args.size() >= min && s.args.size() <= max) return true;
    *error = "usage: " + std::string(usage);
    return false;
}

bool wantInt(const Statement& s, size_t i, int* value, std::string* error) {
    if (s.args[i].kind != Kind::Int) {
        *error = s.name + ": argument " + std::to_string(i + 1) + " must be an integer, not " +
                 s.args[i].source;
        return false;
    }
    *value = s.args[i].number;
    return true;
}

// A path or name: a bare word or a quoted string.
bool wantName(const Statement& s, size_t i, std::string* value, std::string* error) {
    const Arg& a = s.args[i];
    if ((a.kind != Kind::Word && a.kind != Kind::String) || a.text.empty()) {
        *error = s.name + ": argument " + std::to_string(i + 1) + " must be a path or name, not " +
                 (a.source.empty() ? std::string("\"\"") : a.source);
        return false;
    }
    *value = a.text;
    return true;
}

bool writeBytes(const std::string& path, const std::string& bytes, std::string* error) {
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (f) f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f || (f.close(), !f)) {
        *error = "cannot write " + path + ": " + std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}

bool makeParent(const std::string& path, std::string* error) {
    fs::path parent = fs::path(path).parent_path();
    if (parent.empty()) return true;
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) {
        *error = "cannot make the folder " + parent.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

Runner::Runner(RunnerConfig config, std::ostream& out) : mConfig(std::move(config)), mOut(out) {}

Runner::~Runner() {
    abandon();
    if (mStarted) {
        host::journal().setListener(nullptr);
        host::setSandboxRoot("");
    }
    if (mOwnsSandbox && !mSandbox.empty()) {
        std::error_code ec;
        fs::remove_all(mSandbox, ec);
    }
}

bool Runner::start(std::string* error) {
    // From here on the host is ours to put back, also when a step below fails.
    mStarted = true;
    host::resetHost();
    host::setLogToStderr(false);
    host::setVirtualClock(!mConfig.realtime);
    // Nothing is kept: the listener prints each entry as it comes, and a long
    // session by hand must not grow.
    host::journal().setEnabled(false);

    std::error_code ec;
    if (mConfig.root.empty()) {
        std::string pattern = (fs::temp_directory_path(ec) / "tvout-sim-XXXXXX").string();
        if (ec || !mkdtemp(&pattern[0])) {
            *error = "cannot make a sandbox folder in the temporary folder";
            return false;
        }
        mSandbox = pattern;
        mOwnsSandbox = true;
    } else {
        mSandbox = fs::absolute(mConfig.root, ec).lexically_normal().string();
        while (mSandbox.size() > 1 && mSandbox.back() == '/') mSandbox.pop_back();
    }
    fs::create_directories(mSandbox + "/data/log", ec);
    if (ec) {
        *error = "cannot make the sandbox " + mSandbox + "/data/log: " + ec.message();
        return false;
    }
    host::setSandboxRoot(mSandbox);
    fs::create_directories(mConfig.out, ec);
    if (ec) {
        *error = "cannot make the output folder " + mConfig.out + ": " + ec.message();
        return false;
    }
    listen();
    Statement s;
    s.name = "new";
    return construct(s, error);
}

void Runner::listen() {
    host::journal().setListener([this](const host::Entry& e) {
        if (mSilent) return;
        if (e.channel == host::Channel::Log) {
            static const char kLetters[] = "??VDIWEF";
            char letter = e.priority >= 0 && e.priority <= 7 ? kLetters[e.priority] : '?';
            std::string message = e.message;
            if (!message.empty() && message.back() == '\n') message.pop_back();
            mOut << letter << '/' << escapeControls(e.tag) << ": " << escapeControls(message)
                 << '\n';
            return;
        }
        if (mConfig.trace & (1u << static_cast<unsigned>(e.channel)))
            mOut << host::channelName(e.channel) << ": " << escapeControls(e.text) << '\n';
    });
}

void Runner::finish() {
    if (!mObject) return;
    Statement s;
    s.name = "delete";
    std::string ignored;
    destroy(s, &ignored);
    mOut.flush();
}

void Runner::abandon() {
    if (!mObject) return;
    mSilent = true;
    mObject.reset();
    mSilent = false;
}

bool Runner::runLine(const std::string& line, std::string* error) {
    Statement s;
    std::string text = line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (!parseLine(text, &s, error)) return false;
    if (s.name.empty()) return true;
    return run(s, error);
}

bool Runner::run(const Statement& s, std::string* error) {
    using Handler = bool (Runner::*)(const Statement&, std::string*);
    static const std::pair<const char*, Handler> kStatements[] = {
        {"new", &Runner::construct},          {"delete", &Runner::destroy},
        {"hdmi", &Runner::hdmiStatement},     {"hpd", &Runner::hpdStatement},
        {"fault", &Runner::faultStatement},   {"file", &Runner::fileStatement},
        {"rm", &Runner::rmStatement},         {"cat", &Runner::catStatement},
        {"image", &Runner::imageStatement},   {"copy", &Runner::copyStatement},
        {"video", &Runner::videoStatement},   {"snapshot", &Runner::snapshotStatement},
        {"layers", &Runner::layersStatement}, {"trace", &Runner::traceStatement},
        {"echo", &Runner::echoStatement},     {"help", &Runner::helpStatement},
        {"quit", &Runner::quitStatement},
    };
    for (const auto& entry : kStatements)
        if (s.name == entry.first) return (this->*entry.second)(s, error);
    if (findOperation(s.name)) return callOperation(s, error);

    *error = "unknown statement " + s.name;
    for (const Operation& op : operations()) {
        if (lower(op.name) == lower(s.name)) {
            *error += " (did you mean " + op.name + "?)";
            return false;
        }
    }
    *error += " (help lists the statements)";
    return false;
}

bool Runner::callOperation(const Statement& s, std::string* error) {
    const Operation& op = *findOperation(s.name);
    if (!op.refusal.empty()) {
        *error = op.refusal;
        return false;
    }
    size_t arity = scriptArity(op);
    if (s.args.size() != arity) {
        *error = s.name + " takes " + plural(arity, "argument") + " (" + usageOf(op) + "), not " +
                 std::to_string(s.args.size());
        return false;
    }
    std::string shown;
    size_t next = 0;
    for (Param p : op.params) {
        if (!shown.empty()) shown += ", ";
        if (p == Param::Buffer) {
            shown += "buffer";
            continue;
        }
        const Arg& a = s.args[next++];
        bool fits = (p == Param::Bool && a.kind == Kind::Bool) ||
                    (p == Param::Int && a.kind == Kind::Int) ||
                    (p == Param::Text && (a.kind == Kind::String || a.kind == Kind::Null));
        if (!fits) {
            static const char* const kWanted[] = {"true or false", "an integer",
                                                  "a string in double quotes or null", ""};
            *error = s.name + ": argument " + std::to_string(next) + " must be " +
                     kWanted[static_cast<int>(p)] + ", not " + a.source;
            return false;
        }
        shown += literal(a);
    }
    if (op.check) {
        std::string refused = op.check(s.args);
        if (!refused.empty()) {
            *error = refused;
            return false;
        }
    }
    if (!mObject) {
        *error = s.name + ": there is no interface object (new makes one)";
        return false;
    }
    mOut << "> " << s.name << '(' << shown << ")\n";
    std::vector<std::string> after;
    int result = op.call(*mObject, s.args, after);
    mOut << "= " << result << '\n';
    for (const std::string& line : after) mOut << line << '\n';
    return true;
}

bool Runner::construct(const Statement& s, std::string* error) {
    if (!wantCount(s, 0, 0, "new", error)) return false;
    if (mObject) {
        *error = "new: an interface object exists already (delete destroys it)";
        return false;
    }
    mOut << "> TvoutInterface()\n";
    mObject.reset(new android::TvoutInterface());
    return true;
}

bool Runner::destroy(const Statement& s, std::string* error) {
    if (!wantCount(s, 0, 0, "delete", error)) return false;
    if (!mObject) {
        *error = "delete: there is no interface object";
        return false;
    }
    mOut << "> ~TvoutInterface()\n";
    mObject.reset();
    return true;
}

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

std::string Runner::outPath(const std::string& file) const {
    if (fs::path(file).is_absolute() || mConfig.out == ".") return file;
    return (fs::path(mConfig.out) / file).string();
}

bool Runner::snapshotStatement(const Statement& s, std::string* error) {
    std::string file, layer;
    if (!wantCount(s, 1, 2, "snapshot FILE.png [LAYER]", error) || !wantName(s, 0, &file, error))
        return false;
    if (s.args.size() == 2 && !wantName(s, 1, &layer, error)) return false;
    std::string path = outPath(file);
    if (!makeParent(path, error)) return false;

    host::Image image;
    if (layer.empty()) {
        showVideoPattern();
        image = host::compositor().compose();
    } else {
        host::LayerInfo info;
        if (!host::compositor().findLayer(layer, &info)) {
            *error =
                "snapshot: there is no layer named " + cLiteral(layer) + " (layers lists them)";
            return false;
        }
        if (!host::compositor().layerContent(layer, &image)) {
            *error = "snapshot: the layer " + cLiteral(layer) + " has no posted buffer";
            return false;
        }
    }
    if (!host::writePng(path, image)) {
        *error = "snapshot: cannot write " + path;
        return false;
    }
    mOut << "snapshot: " << path << " (" << image.width << 'x' << image.height;
    if (!layer.empty()) mOut << ", layer " << layer;
    mOut << ")\n";
    return true;
}

bool Runner::layersStatement(const Statement& s, std::string* error) {
    if (!wantCount(s, 0, 0, "layers", error)) return false;
    std::vector<host::LayerInfo> layers = host::compositor().layers();
    if (layers.empty()) {
        mOut << "layers: none\n";
        return true;
    }
    mOut << "layers: " << layers.size() << '\n';
    for (const host::LayerInfo& l : layers) {
        mOut << "  #" << l.serial << ' ' << cLiteral(l.name) << " layer " << l.layer << ", "
             << l.width << 'x' << l.height << " at (" << l.x << ", " << l.y << "), "
             << (l.shown ? "shown" : "hidden") << ", " << plural(l.posts, "post") << '\n';
    }
    return true;
}

bool Runner::traceStatement(const Statement& s, std::string* error) {
    const char* usage = "trace on|off|all|LIST";
    if (!wantCount(s, 1, 1, usage, error)) return false;
    if (s.args[0].kind != Kind::Word) {
        *error = "usage: " + std::string(usage);
        return false;
    }
    return parseTrace(s.args[0].text, &mConfig.trace, error);
}

bool Runner::echoStatement(const Statement& s, std::string* error) {
    if (!wantCount(s, 1, 1, "echo \"TEXT\"", error)) return false;
    const Arg& a = s.args[0];
    mOut << escapeControls(a.kind == Kind::String || a.kind == Kind::Word ? a.text : a.source)
         << '\n';
    return true;
}

bool Runner::helpStatement(const Statement& s, std::string* error) {
    if (!wantCount(s, 0, 0, "help", error)) return false;
    mOut << statementHelp();
    return true;
}

bool Runner::quitStatement(const Statement& s, std::string* error) {
    if (!wantCount(s, 0, 0, "quit", error)) return false;
    mQuit = true;
    return true;
}

int runScript(Runner& runner, std::istream& in, const std::string& name, std::ostream& out,
              std::ostream& err, bool interactive) {
    int status = 0;
    std::string line;
    for (int number = 1;; ++number) {
        if (interactive) out << "tvout> " << std::flush;
        if (!std::getline(in, line)) {
            if (interactive) out << '\n';  // the prompt's line, ended by end of input
            break;
        }
        std::string error;
        if (!runner.runLine(line, &error)) {
            out.flush();
            // One readable line, whatever bytes the script held.
            const size_t kMaxError = 300;
            if (error.size() > kMaxError) error = error.substr(0, kMaxError) + "...";
            err << escapeControls(name) << ':' << number << ": " << escapeControls(error)
                << std::endl;
            status = 2;
            if (!interactive) {
                runner.abandon();
                return status;
            }
        }
        if (runner.quitRequested()) break;
    }
    runner.finish();
    return status;
}

}  // namespace sim
}  // namespace tvout
