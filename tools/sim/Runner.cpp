#include "Runner.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>

#include "Escape.h"
#include "Interrupt.h"
#include "LookAlike.h"
#include "Operations.h"
#include "ScriptInput.h"
#include "StatementArgs.h"
#include "TestPattern.h"
#include "host/Host.h"

namespace tvout {
namespace sim {

namespace fs = std::filesystem;

using Kind = Arg::Kind;

namespace {

// The folder the environment names for temporary files, by the variables the
// C++ library looks at, in its order, and the variable that names it.
std::string temporaryFolderNamed() {
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        const char* value = std::getenv(name);
        if (value && *value) return std::string(value) + " (" + name + ")";
    }
    return "/tmp";
}

}  // namespace

Runner::Runner(RunnerConfig config, std::ostream& out)
    : mConfig(std::move(config)),
      mCapture(out.rdbuf(), Report::kKeptBytes),
      mCaptured(&mCapture),
      mOut(mCaptured) {
    // A run that really sleeps shows each line as it comes, also through a pipe.
    if (mConfig.realtime) mOut << std::unitbuf;
}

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
    // The simulator's sandbox is --root or a folder of its own; TVOUT_ROOT,
    // which host programs are started with, would have the platform make its
    // folders on the reset below for a sandbox that is never used.
    ::unsetenv("TVOUT_ROOT");
    std::error_code ec;
    if (!mConfig.root.empty()) {
        // However it is spelt ("//", "/.", a link to it), the machine's root
        // would let a script write and remove the desktop's own files.
        const fs::path absolute = fs::absolute(mConfig.root, ec).lexically_normal();
        const fs::path resolved = fs::weakly_canonical(absolute, ec);
        if (absolute == absolute.root_path() || (!ec && resolved == resolved.root_path())) {
            *error = "--root " + mConfig.root +
                     " is the machine's root: device paths would be its own files; name a "
                     "folder for the sandbox, or leave --root out for a temporary one";
            return false;
        }
    }
    // From here on the host is ours to put back, also when a step below fails.
    mStarted = true;
    host::resetHost();
    host::setLogToStderr(false);
    host::setVirtualClock(!mConfig.realtime);
    // Nothing is kept: the listener prints each entry as it comes, and a long
    // session by hand must not grow.
    host::journal().setEnabled(false);

    if (mConfig.root.empty()) {
        const fs::path temp = fs::temp_directory_path(ec);
        std::string pattern = (temp / "tvout-sim-XXXXXX").string();
        if (ec || !mkdtemp(&pattern[0])) {
            const std::string why = ec ? ec.message() : std::strerror(errno);
            *error = "cannot make a sandbox folder in the temporary folder " +
                     (ec ? temporaryFolderNamed() : temp.string()) + ": " + why +
                     "; name another in TMPDIR, or give the sandbox with --root DIR";
            return false;
        }
        mSandbox = pattern;
        mOwnsSandbox = true;
    } else {
        mSandbox = fs::absolute(mConfig.root, ec).lexically_normal().string();
        while (mSandbox.size() > 1 && mSandbox.back() == '/') mSandbox.pop_back();
    }
    const std::string log = mSandbox + "/data/log";
    fs::create_directories(log, ec);
    if (ec) {
        *error = "cannot make the sandbox's " + log + ": " + ec.message();
        return false;
    }
    host::setSandboxRoot(mSandbox);
    if (!mOutFolder.open(mConfig.out, error)) return false;
    if (!mConfig.report.empty() && !startReport(error)) return false;
    listen();
    Statement s;
    s.name = "new";
    return construct(s, error);
}

namespace {

// The library names its temporary files by its process id, so that a later
// process can tell a file left by one that died; in the trace the id is
// written as PID, so that two runs of a script print the same. Only a whole
// number is taken for it.
std::string withoutProcessId(const std::string& text) {
    static const std::string pid = std::to_string(::getpid());
    std::string out;
    size_t at = 0;
    for (size_t found; (found = text.find(pid, at)) != std::string::npos;) {
        const size_t end = found + pid.size();
        const bool whole =
            (found == 0 || !std::isdigit(static_cast<unsigned char>(text[found - 1]))) &&
            (end == text.size() || !std::isdigit(static_cast<unsigned char>(text[end])));
        out.append(text, at, found - at);
        out += whole ? "PID" : pid;
        at = end;
    }
    out.append(text, at, std::string::npos);
    return out;
}

}  // namespace

std::string StableAddresses::stable(const std::string& text) {
    static const std::string kMark = "id=0x";
    std::string out;
    size_t at = 0;
    for (size_t found; (found = text.find(kMark, at)) != std::string::npos;) {
        size_t end = found + kMark.size();
        while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
        // A bounded table: past it the numbering goes on afresh, the same on
        // every run all the same.
        if (mNumbers.size() >= kMaxAddresses) mNumbers.clear();
        auto it = mNumbers.emplace(text.substr(found + 3, end - found - 3), mNext).first;
        if (it->second == mNext) ++mNext;
        out.append(text, at, found - at);
        out += "id=@" + std::to_string(it->second);
        at = end;
    }
    out.append(text, at, std::string::npos);
    return out;
}

void Runner::listen() {
    host::journal().setListener([this](const host::Entry& e) {
        if (mSilent) return;
        if (e.channel == host::Channel::Log) {
            static const char kLetters[] = "??VDIWEF";
            char letter = e.priority >= 0 && e.priority <= 7 ? kLetters[e.priority] : '?';
            std::string message = e.message;
            if (!message.empty() && message.back() == '\n') message.pop_back();
            std::string line = std::string(1, letter) + '/' + escapeControls(e.tag) + ": " +
                               escapeControls(message);
            mOut << line << '\n';
            if (mLastCall.running && mLastCall.log.size() < kMaxCallLog)
                mLastCall.log.push_back(std::move(line));
            return;
        }
        if (!(mConfig.trace & (1u << static_cast<unsigned>(e.channel)))) return;
        std::string text = escapeControls(e.text);
        if (e.channel == host::Channel::Sys) text = withoutProcessId(text);
        if (e.channel == host::Channel::Ref) text = mAddresses.stable(text);
        mOut << host::channelName(e.channel) << ": " << text << '\n';
    });
}

void Runner::finish() {
    if (mObject) {
        if (mReport) reportLine("");
        Statement s;
        s.name = "delete";
        std::string ignored;
        destroy(s, &ignored);
        if (mReport) reportResult(s, true, "");
    }
    closeReport();
    mOut.flush();
}

void Runner::abandon() {
    if (mObject) {
        mSilent = true;
        mObject.reset();
        mSilent = false;
    }
    closeReport();
}

bool Runner::runLine(const std::string& line, std::string* error) {
    ++mLine;
    mExpectationFailed = false;
    Statement s;
    std::string text = line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const bool blank = text.find_first_not_of(" \t") == std::string::npos;
    if (mReport && !blank) reportLine(text);
    bool ran = parseLine(text, &s, error) && (s.name.empty() || run(s, error));
    // A statement short of arguments whose line went on after a '#': what
    // came after it was taken as a comment. An operation's count says whether it
    // was short ("NAME takes 2 arguments (...), not 1"); not one with too many.
    auto shortOfArguments = [&] {
        const std::string takes = s.name + " takes ";
        if (error->compare(0, 7, "usage: ") == 0) return true;
        if (error->compare(0, takes.size(), takes) != 0) return false;
        const size_t notAt = error->rfind(", not ");
        if (notAt == std::string::npos) return false;
        return std::strtoul(error->c_str() + notAt + 6, nullptr, 10) <
               std::strtoul(error->c_str() + takes.size(), nullptr, 10);
    };
    if (!ran && !s.comment.empty() && shortOfArguments())
        *error += " (the rest of the line, from " + s.comment.substr(0, 40) +
                  ", was taken as a comment: a # after a blank starts one; write such a word "
                  "in quotes)";
    if (mReport && !blank) reportResult(s, ran, ran ? "" : *error);
    return ran;
}

const std::vector<Runner::Entry>& Runner::table() {
    static const std::vector<Entry> kTable = [] {
        std::string points;
        for (int i = 0; i < static_cast<int>(host::FaultPoint::Count); ++i)
            points +=
                std::string(i ? " " : "") + host::faultPointName(static_cast<host::FaultPoint>(i));
        return std::vector<Entry>{
            {{"new", "",
              "construct the interface object (one exists from the start of a run; an error "
              "while one exists)"},
             &Runner::construct},
            {{"delete", "",
              "destroy the interface object, printing as a call does; an error when there is none"},
             &Runner::destroy},
            {{"hdmi", "resolution|audio|videomode INT", "what the HDMI service reports"},
             &Runner::hdmiStatement},
            {{"hpd", "state INT | fail | absent",
              "the hot-plug driver at /dev/HPD: answers INT, fails its request, or is not "
              "there (the start)"},
             &Runner::hpdStatement},
            {{"fault", "POINT once|always|off [PREFIX]",
              "make a platform call fail; POINT: " + points +
                  " (PREFIX: a device path prefix for the file faults)"},
             &Runner::faultStatement},
            {{"file", "PATH \"TEXT\"",
              "write a file at a device path in the sandbox, its folders made"},
             &Runner::fileStatement},
            {{"rm", "PATH",
              "remove a file or folder at a device path (a link itself, never what it leads to; a "
              "missing one is no error)"},
             &Runner::rmStatement},
            {{"cat", "PATH", "print a file at a device path"}, &Runner::catStatement},
            {{"image", "PATH W H",
              "write a generated test-pattern PNG at a device path (1 to " +
                  std::to_string(kMaxImageSide) + " a side)"},
             &Runner::imageStatement},
            {{"copy", "HOSTFILE PATH",
              "copy a host file, a regular file of at most " + std::string(kMaxReadText) +
                  ", to a device path"},
             &Runner::copyStatement},
            {{"video", "HOSTFILE.png|none|pattern",
              "the video frame under the layers: a host PNG (at most 16384 pixels a side and "
              "64 MiB of RGBA), none (opaque black) or pattern (the generated frame at the TV's "
              "size, the start)"},
             &Runner::videoStatement},
            {{"snapshot", "FILE.png [whole | LAYER [on GROUND]]",
              "write the TV picture into --out; whole: grown until every layer fits, the part "
              "outside the TV hatched; LAYER: that layer's last posted buffer as it is, or made "
              "opaque on GROUND: black, grey, white, checker or \"#RRGGBB\""},
             &Runner::snapshotStatement},
            {{"layers", "",
              "list the composer's layers: serial, name, layer number, size, place, shown, posts"},
             &Runner::layersStatement},
            {{"trace", "on|off|all|LIST",
              "which platform calls to print (LIST: hdmi,sf,sys,ref,obj,gfx)"},
             &Runner::traceStatement},
            {{"echo", "\"TEXT\"", "print a line"}, &Runner::echoStatement},
            {{"expect",
              "= INT | layer NAME STATE | file PATH \"TEXT\" | no file PATH | log \"TEXT\"",
              "check the last operation's result; a layer, STATE: shown, hidden, absent, size "
              "W H, at X Y or posts N; a file at a device path, all of its bytes; a part of a "
              "log line of the last operation. One that does not hold ends the run with "
              "\"expected ..., got ...\" and status 1"},
             &Runner::expectStatement},
            {{"help", "[NAME]", "list the statements, or tell one"}, &Runner::helpStatement},
            {{"quit", "", "end the run as the end of the script does"}, &Runner::quitStatement},
        };
    }();
    return kTable;
}

const std::vector<StatementInfo>& statements() {
    static const std::vector<StatementInfo> kInfos = [] {
        std::vector<StatementInfo> infos;
        for (const Runner::Entry& e : Runner::table()) infos.push_back(e.info);
        return infos;
    }();
    return kInfos;
}

bool Runner::run(const Statement& s, std::string* error) {
    for (const Entry& entry : table())
        if (s.name == entry.info.name) return (this->*entry.handler)(s, error);
    if (findOperation(s.name)) return callOperation(s, error);

    *error = "unknown statement " + s.name;
    std::string near = nearestName(s.name);
    *error += near.empty() ? " (help lists the statements)" : " (did you mean " + near + "?)";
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
    std::string name;
    if (!wantCount(s, 0, 1, "help [NAME]", error)) return false;
    if (s.args.empty()) {
        mOut << statementHelp();
        return true;
    }
    if (!wantName(s, 0, &name, error)) return false;
    std::string help = helpOn(name);
    if (help.empty()) {
        std::string near = nearestName(name);
        *error = "help: there is no statement " + name +
                 (near.empty() ? " (help lists them)" : " (did you mean " + near + "?)");
        return false;
    }
    mOut << help;
    return true;
}

bool Runner::quitStatement(const Statement& s, std::string* error) {
    if (!wantCount(s, 0, 0, "quit", error)) return false;
    mQuit = true;
    return true;
}

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";

// The lines from `next` through the runner, as runScript and runPrompt say:
// `typed` forgives a wrong line, `atPrompt` takes Ctrl-C as the prompt does.
int runLines(Runner& runner, const std::function<bool(std::string*, std::string*)>& next,
             const std::string& name, std::ostream& out, std::ostream& err, bool typed,
             bool atPrompt) {
    int status = 0;
    // A signal that ends the run, after line `number` ran or while the next was
    // awaited; 0 when no line was read.
    auto stop = [&](int signal, int number) {
        out.flush();
        // By the names a user sends them with (kill -TERM), not their descriptions.
        const std::string by = signal == SIGINT    ? "Ctrl-C"
                               : signal == SIGTERM ? "SIGTERM"
                               : signal == SIGHUP  ? "SIGHUP"
                                                   : "signal " + std::to_string(signal);
        runner.stopped(signal == SIGPIPE ? "the reader of standard output went away"
                                         : "stopped by " + by);
        // A closed pipe is the reader's choice, and shells say nothing of it.
        if (signal != SIGPIPE && number > 0)
            err << escapeControls(name) << ':' << number << ": stopped by " << by << std::endl;
        else if (signal != SIGPIPE)
            err << escapeControls(name) << ": stopped by " << by << " before any line was read"
                << std::endl;
        runner.finish();
        return 128 + signal;
    };
    std::string line, inputError;
    int lastRun = 0;
    for (int number = 1;; ++number) {
        if (!next(&line, &inputError)) {
            if (inputError.empty()) break;
            out.flush();
            err << escapeControls(name) << ':' << number << ": " << inputError << std::endl;
            runner.abandon();
            return 2;
        }
        // An editor's byte-order mark before the first statement is no part of it.
        if (number == 1 && line.compare(0, 3, kByteOrderMark) == 0) line.erase(0, 3);
        // A file saved as UTF-16 would fail on every line, each byte a zero
        // apart: said once, for the whole file.
        if (number == 1 && line.size() >= 2 &&
            (line.compare(0, 2, "\xFF\xFE") == 0 || line.compare(0, 2, "\xFE\xFF") == 0)) {
            out.flush();
            err << escapeControls(name) << ":1: the script starts with a UTF-16 byte-order mark ("
                << (line[0] == '\xFF' ? "FF FE" : "FE FF")
                << "): scripts are UTF-8; save it as UTF-8 (iconv -f UTF-16 -t UTF-8)" << std::endl;
            runner.abandon();
            return 2;
        }
        std::string error;
        bool ran = runner.runLine(line, &error);
        lastRun = number;
        // What a statement printed reaches a pipe when it ends, so that a
        // program driving the simulator a line at a time gets its answer, and
        // a reader that went away is seen here, at once.
        errno = 0;
        out.flush();
        const int outError = errno;
        // A signal that ends the run is seen between statements: the object is
        // destroyed and the sandbox removed as at any other end. At the prompt
        // Ctrl-C only drops the line being typed.
        if (atPrompt && pendingInterrupt() == SIGINT) takeInterrupt();
        if (int signal = takeInterrupt()) return stop(signal, number);
        if (!out) {
            const std::string why = std::string("cannot write standard output") +
                                    (outError ? std::string(": ") + std::strerror(outError) : "");
            err << "tvout-sim: " << why << std::endl;
            runner.stopped(why);
            runner.finish();
            return 2;
        }
        if (!ran) {
            out.flush();
            // One readable line, whatever bytes the script held: a long one keeps its
            // start and its end, where the reason is.
            const size_t kMaxError = 300;
            if (error.size() > kMaxError)
                error = error.substr(0, kMaxError / 2) + "..." +
                        error.substr(error.size() - kMaxError / 2);
            // A character the writer cannot see makes a valid-looking line fail.
            const std::string note = lookAlikeNote(line);
            if (!note.empty()) error += ": " + note;
            err << escapeControls(name) << ':' << number << ": " << escapeControls(error)
                << std::endl;
            // An expectation that does not hold is 1, a statement that is wrong
            // 2. At the prompt a wrong line is told and typed again, as in any
            // shell; only a check that failed stays in the status.
            const int failure = runner.expectationFailed() ? 1 : 2;
            if (!typed) {
                runner.abandon();
                return failure;
            }
            if (failure == 1) status = 1;
        }
        if (runner.quitRequested()) break;
    }
    // One that came while the next line was awaited: the last line read ran,
    // or none was.
    if (int signal = takeInterrupt()) return stop(signal, lastRun);
    runner.finish();
    return status;
}

}  // namespace

int runScript(Runner& runner, std::istream& in, const std::string& name, std::ostream& out,
              std::ostream& err, bool typed) {
    auto next = [&](std::string* line, std::string* error) {
        bool tooLong = false;
        // A read cut short by a signal ends the input there: what it left of
        // a line, without its newline, is not run ("TvoutSetResolution 10" of
        // "TvoutSetResolution 1080").
        if (readScriptLine(in, line, &tooLong)) return !(in.eof() && pendingInterrupt());
        if (tooLong) *error = std::string("the line is longer than ") + kMaxLineText;
        return false;
    };
    return runLines(runner, next, name, out, err, typed, false);
}

int runPrompt(Runner& runner, Prompt& prompt, std::ostream& out, std::ostream& err) {
    auto next = [&](std::string* line, std::string*) {
        out.flush();
        return prompt.read(line);
    };
    return runLines(runner, next, "<stdin>", out, err, true, true);
}

}  // namespace sim
}  // namespace tvout
