#pragma once

// The report of a run: one self-contained HTML page with the statements in
// order, what they printed, and after each statement that changed what the TV
// shows, a picture of the whole TV with the layers listed; every snapshot the
// script wrote is shown where it was written. The pictures lie beside the page
// (snapshots under --out); the page needs no server, no script and nothing
// from outside.
//
// The page is written to its file as the run goes, so a run of any length keeps
// only a bounded part of it in memory: the first lines in full, then only the
// lines worth finding (an error, a snapshot, a picture, an E/ or W/ log line),
// and the last lines in full, held back until the end (kLastEntries, at most
// kLastBytes). Each line shows at most kEntryBytes of what it printed.

#include <cstddef>
#include <deque>
#include <streambuf>
#include <string>
#include <vector>

#include "OutFolder.h"

namespace tvout {
namespace sim {

// Passes everything written on to `target` and keeps a bounded copy while
// capturing.
class CaptureBuffer : public std::streambuf {
public:
    CaptureBuffer(std::streambuf* target, size_t keep) : mTarget(target), mKeep(keep) {}
    void capture(bool on) { mCapturing = on; }
    // What was kept since the last take; *dropped: the bytes past the bound.
    std::string take(size_t* dropped);

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    void keep(const char* s, size_t n);
    std::streambuf* mTarget;
    size_t mKeep;
    bool mCapturing = false;
    std::string mKept;
    size_t mDropped = 0;
};

class Report {
public:
    static constexpr size_t kFirstEntries = 500;     // shown in full from the start
    static constexpr size_t kFirstBytes = 2 << 20;   // ... within this much of the page
    static constexpr size_t kLastEntries = 500;      // shown in full at the end
    static constexpr size_t kLastBytes = 1 << 20;    // ... held in memory until then
    static constexpr size_t kEntryBytes = 16 << 10;  // of one line's source and output each
    // What is kept of a line's output: a little past what it shows, so that
    // the cut can fall where a character and its cluster end.
    static constexpr size_t kKeptBytes = kEntryBytes + 32;
    // Lines between the two parts shown for their log lines alone; errors,
    // snapshots and pictures are always shown.
    static constexpr size_t kMiddleLogEntries = 1000;

    // The page goes to `folder`/index.html under `out`, which outlives the report.
    Report(const OutFolder& out, std::string folder, std::string title);
    bool open(std::string* error);

    // A statement as written, by its line number; 0 for what the run does
    // before the first and after the last line.
    void statement(int line, const std::string& text);
    // What it printed; `dropped`: bytes of it past a bound, counted only.
    void output(const std::string& text, size_t dropped = 0);
    void error(const std::string& message);
    // A word of the report's own on the last statement (a picture not taken):
    // shown, but neither counted nor marked as an error of the script.
    void note(const std::string& message);
    // A picture of the whole TV after the last statement, by its file name
    // beside the page.
    void picture(const std::string& file, int width, int height, const std::string& caption,
                 const std::vector<std::string>& layers);
    // A snapshot the statement wrote, by its name under --out.
    void snapshot(const std::string& name, int width, int height, const std::string& caption);
    size_t pictures() const { return mPictures; }

    // Ends the page and puts it in place; `lines`: the lines of the script read.
    bool close(int lines, std::string* error);

private:
    struct Figure {
        std::string href, caption;
        int width = 0, height = 0;
        std::vector<std::string> layers;
        bool snapshot = false;
    };
    struct Entry {
        int line = 0;
        std::string text, output;
        std::string errorHtml, notesHtml;  // as the page shows them
        size_t dropped = 0;
        std::vector<Figure> figures;
        int errorLogs = 0, warningLogs = 0;
    };
    // A rendered line held for the end, and what decides whether it is shown
    // when it falls out of the last part.
    struct Held {
        std::string html;
        int line = 0;
        bool found = false;   // an error, a snapshot or a picture
        bool logged = false;  // an E/ or W/ line
    };
    void finishEntry();
    void place(Held held);
    void writeGap();
    void write(const std::string& html);

    const OutFolder& mOut;
    std::string mFolder, mTitle;
    OutFolder::File mFile;
    std::string mUp;  // from the page's folder back to --out
    bool mHaveEntry = false;
    Entry mEntry;
    size_t mEntries = 0, mFirstBytes = 0, mMiddleLogs = 0;
    std::deque<Held> mLast;
    size_t mLastBytes = 0;
    size_t mWritten = 0, mSummaryAt = 0;  // bytes of the page so far; where its summary goes
    int mGapFirst = 0, mGapLast = 0;
    bool mInGap = false;
    size_t mLeftOut = 0;
    size_t mStatements = 0, mComments = 0, mPictures = 0, mSnapshots = 0, mErrors = 0;
    size_t mErrorLogs = 0, mWarningLogs = 0;
};

// The text for an HTML page: markup characters as entities, and the bytes no
// page may hold (control bytes but newline and tab, bytes that are not UTF-8)
// as \xHH, so that the page is valid UTF-8 whatever the script held.
std::string htmlEscape(const std::string& text);
// The text for an HTML page as htmlEscape makes it, with each stretch that
// isolatedRanges names in a <bdi>, so that the line reads left to right in
// the order it was written.
std::string htmlLine(const std::string& text);
// A relative file name as a URL path: every byte outside the unreserved set and
// "/" percent-encoded.
std::string urlPath(const std::string& name);

}  // namespace sim
}  // namespace tvout
