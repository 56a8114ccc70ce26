#include "Runner.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "Escape.h"
#include "Operations.h"
#include "StatementArgs.h"
#include "host/Host.h"

namespace tvout {
namespace sim {

namespace fs = std::filesystem;

using Kind = Arg::Kind;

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
