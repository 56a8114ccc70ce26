#pragma once

// Runs script statements against one interface object on the host platform and
// prints what happens, in the order it happens, to one stream. The runner owns
// the object, the sandbox folder it made, and the journal listener it set; the
// platform's host state is process-wide, so one runner lives at a time.

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "Options.h"
#include "OutFolder.h"
#include "Prompt.h"
#include "Report.h"
#include "Script.h"
#include "Statements.h"
#include "TvoutInterface.h"
#include "host/Image.h"

namespace tvout {
namespace sim {

struct RunnerConfig {
    std::string root;  // "": a new temporary folder, removed when the runner goes
    std::string out = ".";
    std::string report;      // "": none; else a folder under `out` for the run's report
    std::string scriptName;  // what the report's title names
    bool realtime = false;
    TraceMask trace = 0;
};

// The reference-count trace names each holder by its address, which differs
// from run to run: it is written @1, @2, ... in the order the addresses first
// come, so that the trace of a script is the same on every run and still
// tells one holder from another.
class StableAddresses {
public:
    std::string stable(const std::string& text);

private:
    static constexpr size_t kMaxAddresses = 1 << 16;
    std::unordered_map<std::string, size_t> mNumbers;
    size_t mNext = 1;
};

class Runner {
public:
    Runner(RunnerConfig config, std::ostream& out);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Prepares the host (sandbox, output folder, clock, listener) and constructs
    // the interface object.
    bool start(std::string* error);
    // Runs one line of a script; false with a message when it is not right.
    bool runLine(const std::string& line, std::string* error);
    bool run(const Statement& statement, std::string* error);
    // The end of a run: destroys the object, printing as any call does.
    void finish();
    // The end of a run that stopped on an error: the object goes without a word.
    void abandon();
    // Says in the report, at the line that ran last, why the run stops there.
    void stopped(const std::string& why);

    bool quitRequested() const { return mQuit; }
    // The last line that failed was an expect statement that did not hold.
    bool expectationFailed() const { return mExpectationFailed; }
    // Set when the report could not be written at the end of the run.
    const std::string& reportError() const { return mReportError; }
    const std::string& sandbox() const { return mSandbox; }

private:
    using Handler = bool (Runner::*)(const Statement&, std::string*);
    struct Entry {
        StatementInfo info;
        Handler handler;
    };
    // The host statements: what runs them and what the help says of them.
    static const std::vector<Entry>& table();
    friend const std::vector<StatementInfo>& statements();

    bool callOperation(const Statement& s, std::string* error);
    bool construct(const Statement& s, std::string* error);
    bool destroy(const Statement& s, std::string* error);
    bool hdmiStatement(const Statement& s, std::string* error);
    bool hpdStatement(const Statement& s, std::string* error);
    bool faultStatement(const Statement& s, std::string* error);
    bool fileStatement(const Statement& s, std::string* error);
    bool rmStatement(const Statement& s, std::string* error);
    bool catStatement(const Statement& s, std::string* error);
    bool imageStatement(const Statement& s, std::string* error);
    bool copyStatement(const Statement& s, std::string* error);
    bool videoStatement(const Statement& s, std::string* error);
    bool snapshotStatement(const Statement& s, std::string* error);
    bool layersStatement(const Statement& s, std::string* error);
    bool traceStatement(const Statement& s, std::string* error);
    bool echoStatement(const Statement& s, std::string* error);
    bool helpStatement(const Statement& s, std::string* error);
    bool quitStatement(const Statement& s, std::string* error);
    bool expectStatement(const Statement& s, std::string* error);
    bool expectResult(const Statement& s, std::string* error);
    bool expectLayer(const Statement& s, std::string* error);
    bool expectFile(const Statement& s, std::string* error);
    bool expectLog(const Statement& s, std::string* error);
    // "expected EXPECTED, got GOT", marked as an expectation that does not hold.
    bool expectationFails(const std::string& expected, const std::string& got, std::string* error);

    // A file the simulator writes, named by a script: a relative name under --out,
    // with no ".." part. False with a message "STATEMENT: ..." otherwise.
    bool outPath(const std::string& statement, const std::string& name, std::string* path,
                 std::string* error) const;
    // A picture into --out under such a name, which must end in ".png": written to a
    // new file that is renamed into place, so a failure leaves no part of one.
    // The picture is drawn a strip at a time as it is written (see writePngStrips).
    bool writeOutPng(const std::string& statement, const std::string& name, int width, int height,
                     const std::function<void(int, host::Image*)>& draw, std::string* path,
                     std::string* error) const;
    void listen();
    void showVideoPattern();

    // A name under --out that is one of the report's own pictures.
    bool isReportPicture(const std::string& name) const;
    bool startReport(std::string* error);
    // Around each line of the report: what it printed, its error, and a
    // picture when what the TV shows changed.
    void reportLine(const std::string& text);
    void reportResult(const Statement& s, bool ran, const std::string& error);
    std::string shownState() const;
    void closeReport();

    RunnerConfig mConfig;
    OutFolder mOutFolder;
    CaptureBuffer mCapture;  // everything printed passes here, kept for the report
    std::ostream mCaptured;
    std::ostream& mOut;
    std::unique_ptr<Report> mReport;
    OutFolder::Lock mReportLock;  // the report folder is this run's while it is held
    std::string mReportFolder;    // under --out, as writePicture takes it
    std::string mReportError;
    std::string mShown;  // shownState() at the last picture
    bool mPicturesCut = false;
    int mLine = 0;
    std::unique_ptr<android::TvoutInterface> mObject;
    std::string mSandbox;
    bool mOwnsSandbox = false;
    bool mStarted = false;
    bool mQuit = false;
    bool mSilent = false;
    bool mExpectationFailed = false;
    // The last operation called, for expect: its result and the log lines it
    // printed, as printed (at most kMaxCallLog of them).
    struct LastCall {
        bool ran = false;
        std::string name;
        int result = 0;
        std::vector<std::string> log;
        bool running = false;
    };
    static constexpr size_t kMaxCallLog = 1000;
    LastCall mLastCall;
    StableAddresses mAddresses;
    bool mVideoPattern = true;  // the generated frame, made at the TV's size
    int mPatternWidth = 0;
    int mPatternHeight = 0;
};

// What `layers` prints, a line each.
std::vector<std::string> layerLines();

// Runs the lines of `in` through the runner. A script stops at its first
// error, printed to `err` as "NAME:LINE: message", with status 2; lines typed
// at a terminal (`typed`) have their errors told and the run goes on, its
// status 1 only for an expectation that did not hold. Status 0 when every
// statement ran. The object is destroyed at the end either way.
//
// A signal (Ctrl-C, SIGTERM, SIGHUP; see catchInterrupts) ends a script after
// the statement that runs, as its end does, with status 128 + the signal; at
// the prompt Ctrl-C only drops the line being typed; a closed output pipe
// (SIGPIPE) ends it the same way without a word. A byte-order mark at the
// start of the first line is skipped; a line longer than kMaxLineBytes stops
// the run with status 2.
int runScript(Runner& runner, std::istream& in, const std::string& name, std::ostream& out,
              std::ostream& err, bool typed);
// The same for lines typed at the prompt, where Ctrl-C drops the line being
// typed instead of ending the run.
int runPrompt(Runner& runner, Prompt& prompt, std::ostream& out, std::ostream& err);

}  // namespace sim
}  // namespace tvout
