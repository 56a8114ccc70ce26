/*
 * Turns a run into an HTML page while the run is still going. CaptureBuffer sits in front of an
 * output stream and sets aside a bounded copy of what is printed; Report gathers output, errors,
 * notes and figures in mEntry until the next statement() or close() renders them. finishEntry()
 * hands the HTML to place(), which writes it at once or queues it in mLast, where older entries
 * are later written out or folded into a gap. open() must come first, as it reserves the room for
 * the summary, and close() last, as it fills that room from the counters. Text is cut while raw
 * and escaped afterwards.
 */
#include "Report.h"

#include <cstdio>
#include <utility>

#include "Bidi.h"
#include "Clusters.h"
#include "Escape.h"
#include "Options.h"

namespace tvout {
namespace sim {

namespace {

// The summary of the header is known only at the end: it is written over a
// blank stretch of the page's start, which a browser reads as white space.
const size_t kSummarySpace = 1024;

// A line's number and mark keep their own columns, so that a statement too long
// for the width wraps under its own text; long lines break at spaces, and
// inside a word only where it has no room at all.
const char kStyle[] =
    "body { font-family: sans-serif; margin: 1.5em; color: #202020; background: #fafafa; }\n"
    "h1 { font-size: 1.3em; overflow-wrap: anywhere; }\n"
    ".st { margin: 0.2em 0; }\n"
    ".line { display: flex; align-items: baseline; }\n"
    ".src { flex: 1 1 auto; min-width: 0; font-family: monospace; white-space: pre-wrap; "
    "overflow-wrap: anywhere; font-weight: bold; }\n"
    ".ln { flex: none; min-width: 3em; color: #808080; font-family: monospace; }\n"
    ".mark { flex: none; min-width: 1.2em; font-family: monospace; font-weight: bold; }\n"
    ".comment { color: #606060; font-weight: normal; }\n"
    "pre { margin: 0.1em 0 0.1em 3em; white-space: pre-wrap; overflow-wrap: anywhere; }\n"
    "pre.err { color: #b00000; }\n"
    "pre.note { color: #606060; font-style: italic; }\n"
    ".logE { color: #b00000; background: #fde8e8; font-weight: bold; }\n"
    ".logW { color: #8a4b00; background: #fdf1dc; }\n"
    ".cut { color: #808080; font-style: italic; }\n"
    ".gap { margin: 0.3em 0 0.3em 3em; padding: 0.1em 0.6em; font-size: 0.9em; color: #404040; "
    "background: #ececec; border-left: 4px solid #a0a0a0; }\n"
    "figure { margin: 0.5em 0 1em 3em; }\n"
    "figure img { max-width: 640px; width: 100%; height: auto; border: 1px solid #808080; "
    "background: #404040; }\n"
    "figure.snap img { border: 2px solid #2060c0; }\n"
    "figcaption { font-size: 0.9em; color: #404040; }\n"
    "figcaption pre { margin-left: 0; }\n";

// Leading blanks are skipped, so "  # x" is a comment while "echo # x" is not. Empty or blank text
// finds no character and gives false.
bool isComment(const std::string& text) {
    size_t at = text.find_first_not_of(" \t");
    return at != std::string::npos && text[at] == '#';
}

// "E" for a line the log printed at E or F, "W" at W; 0 otherwise.
char logLevel(const std::string& line) {
    // The length test comes first because line[1] is read; an empty line or a lone newline thus
    // has no level.
    if (line.size() < 2 || line[1] != '/') return 0;
    if (line[0] == 'E' || line[0] == 'F') return 'E';
    return line[0] == 'W' ? 'W' : 0;
}

// A comma goes before each digit that has a multiple of three digits from itself to the end, but
// never before the first: 1234567 gets one at i = 1 (6 left) and one at i = 4 (3 left), giving
// 1,234,567.
std::string withCommas(size_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string count(size_t n, const char* one, const char* many) {
    return withCommas(n) + " " + (n == 1 ? one : many);
}

// The escaped text with each stretch to isolate between `open` and `close`.
std::string isolated(const std::string& text, const char* open, const char* close) {
    // The ranges are offsets into the raw text, so each piece is escaped on its own; escaping the
    // whole first would shift them. They must come in ascending order without overlap, since `at`
    // only moves forward. `open` and `close` go out unescaped.
    std::string out;
    size_t at = 0;
    for (const TextRange& r : isolatedRanges(text)) {
        out += htmlEscape(text.substr(at, r.begin - at)) + open +
               htmlEscape(text.substr(r.begin, r.end - r.begin)) + close;
        at = r.end;
    }
    return out + htmlEscape(text.substr(at));
}

// For text that can hold no markup (the page's title, an image's alt text):
// the characters that mean what <bdi> does.
std::string isolatedPlain(const std::string& text) { return isolated(text, "\u2068", "\u2069"); }

// What a line shows of `text`: at most `max` bytes, cut where a cluster
// starts, and how much more there was.
std::string shownHtml(const std::string& text, size_t max, const char* where) {
    // The cut is made on raw bytes, before escaping, so it can't fall inside an entity such as
    // &amp; or between a <bdi> and its end. The bytes named as left out are therefore bytes of the
    // text, not of the HTML.
    const size_t end = clusterCut(text, max);
    if (end == text.size()) return htmlLine(text);
    return htmlLine(text.substr(0, end)) + "<span class=\"cut\">... and " +
           count(text.size() - end, "byte", "bytes") + " more, " + where + "</span>";
}

}  // namespace

std::string CaptureBuffer::take(size_t* dropped) {
    std::string kept;
    // The swap leaves mKept empty, so the next statement's output has the whole bound again.
    kept.swap(mKept);
    *dropped = mDropped;
    mDropped = 0;
    return kept;
}

void CaptureBuffer::keep(const char* s, size_t n) {
    if (!mCapturing) return;
    // Tested before subtracting, as the sizes are unsigned. With a bound of 10 and 8 bytes held, a
    // write of 5 keeps 2 and adds 3 to mDropped.
    size_t room = mKept.size() < mKeep ? mKeep - mKept.size() : 0;
    mKept.append(s, n < room ? n : room);
    if (n > room) mDropped += n - room;
}

// While capturing, a write the target refuses (standard output closed) still
// counts as done, so that the stream stays good and the report keeps the rest.
int CaptureBuffer::overflow(int c) {
    // No put area is ever set, so each single character written arrives here. An end-of-file value
    // carries no character: nothing is passed on, and the result must differ from eof, which would
    // mean failure.
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    char byte = static_cast<char>(c);
    keep(&byte, 1);
    const int written = mTarget->sputc(byte);
    return mCapturing ? c : written;
}

// Takes a whole block at once; the base class would send it through overflow() a character at a
// time. The copy is kept before the target is tried, so a refused write is still in the report.
std::streamsize CaptureBuffer::xsputn(const char* s, std::streamsize n) {
    keep(s, static_cast<size_t>(n));
    const std::streamsize written = mTarget->sputn(s, n);
    return mCapturing ? n : written;
}

// Nothing is buffered here, so flushing is the target's work alone.
int CaptureBuffer::sync() { return mTarget->pubsync(); }

std::string htmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    char hex[5];
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A whole UTF-8 sequence is copied as it is, except a C1 control, whose two bytes are both
        // spelled out: C2 85 becomes \xc2\x85. When utf8Length gives 0, the byte falls through to
        // the code below and is spelled out alone, and the scan resumes at the next byte.
        if (c >= 0x80) {
            size_t n = utf8Length(text, i);
            if (n && isC1Control(text, i, n)) {
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
                std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(text[i + 1]));
                out += hex;
                i += n;
                continue;
            }
            if (n) {
                out.append(text, i, n);
                i += n;
                continue;
            }
        }
        // Advanced before the switch, because its cases leave by `continue`.
        ++i;
        switch (c) {
            case '&':
                out += "&amp;";
                continue;
            case '<':
                out += "&lt;";
                continue;
            case '>':
                out += "&gt;";
                continue;
            // Lets the result stand inside a double-quoted attribute, as the alt text does. The
            // single quote is left as it is, so attributes holding such text must use double
            // quotes.
            case '"':
                out += "&quot;";
                continue;
            case '\n':
            case '\t':
                out += static_cast<char>(c);
                continue;
        }
        // Catches the control bytes not handled above, DEL (0x7F), and bytes from 0x80 up that
        // began no valid sequence.
        if (c < 0x20 || c >= 0x7F) {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string htmlLine(const std::string& text) { return isolated(text, "<bdi>", "</bdi>"); }

std::string urlPath(const std::string& name) {
    std::string out;
    char hex[4];
    // Read as unsigned so that a byte from 0x80 up prints as two hex digits and fits `hex`; a
    // negative char would widen to more. "a b" becomes a%20b, and "%" itself becomes %25. The
    // result holds no markup character, so finishEntry() puts it in href without htmlEscape().
    for (unsigned char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

Report::Report(const OutFolder& out, std::string folder, std::string title)
    : mOut(out), mFolder(std::move(folder)), mTitle(std::move(title)) {
    // The page lies in mFolder under --out; a snapshot's name is under --out.
    for (size_t at = 0; at <= mFolder.size();) {
        // One "../" for each real folder on the way: "a/./b/" gives "../../", while "" and "."
        // give nothing. Empty parts, from a doubled or trailing slash, don't count.
        size_t end = mFolder.find('/', at);
        if (end == std::string::npos) end = mFolder.size();
        std::string part = mFolder.substr(at, end - at);
        if (!part.empty() && part != ".") mUp += "../";
        at = end + 1;
    }
}

bool Report::open(std::string* error) {
    std::string why;
    if (!mOut.create(mFolder + "/index.html", &mFile, &why)) {
        *error = "--report: cannot write " + mFolder + "/index.html: " + why;
        return false;
    }
    // Left to right throughout, whatever the script's strings hold.
    const char* head =
        "<!DOCTYPE html>\n<html lang=\"en\" dir=\"ltr\">\n<head>\n"
        "<meta charset=\"utf-8\">\n<title>";
    write(head + isolatedPlain(mTitle) + "</title>\n<style>\n" + kStyle +
          "</style>\n</head>\n<body>\n<h1>" + htmlLine(mTitle) + "</h1>\n");
    // Noted before the blank stretch is written, since close() writes the summary at exactly this
    // offset.
    mSummaryAt = mWritten;
    write(std::string(kSummarySpace, ' ') + "\n");
    return mFile.failure().empty();
}

void Report::statement(int line, const std::string& text) {
    // The previous entry is rendered first, because mEntry is about to be replaced.
    finishEntry();
    mHaveEntry = true;
    mEntry = Entry();
    mEntry.line = line;
    mEntry.text = text;
    if (line > 0) ++(isComment(text) ? mComments : mStatements);
}

void Report::output(const std::string& text, size_t dropped) {
    if (text.empty() && !dropped) return;
    if (!mHaveEntry) statement(0, "");
    // Several calls for one statement share a single bound. With 16,400 of the 16,416 bytes used,
    // a text of 100 adds 16 and counts 84 as dropped, on top of what the caller had already
    // dropped.
    size_t room = mEntry.output.size() < kKeptBytes ? kKeptBytes - mEntry.output.size() : 0;
    mEntry.output += text.substr(0, room);
    mEntry.dropped += dropped + (text.size() > room ? text.size() - room : 0);
}

void Report::error(const std::string& message) {
    if (!mHaveEntry) statement(0, "");
    // Rendered at once, so only the shortened HTML is held; the newline parts several messages
    // within one <pre>.
    mEntry.errorHtml += shownHtml(message, kEntryBytes, "in the message") + "\n";
    ++mErrors;
}

void Report::note(const std::string& message) {
    if (!mHaveEntry) statement(0, "");
    mEntry.notesHtml += shownHtml(message, kEntryBytes, "in the message") + "\n";
}

void Report::picture(const std::string& file, int width, int height, const std::string& caption,
                     const std::vector<std::string>& layers) {
    if (!mHaveEntry) statement(0, "");
    Figure f;
    // Relative to the page's own folder, so without the mUp that a snapshot's name needs.
    f.href = urlPath(file);
    f.width = width;
    f.height = height;
    f.caption = caption;
    f.layers = layers;
    mEntry.figures.push_back(std::move(f));
    ++mPictures;
}

void Report::snapshot(const std::string& name, int width, int height, const std::string& caption) {
    if (!mHaveEntry) statement(0, "");
    Figure f;
    f.href = mUp + urlPath(name);
    f.width = width;
    f.height = height;
    f.caption = caption;
    f.snapshot = true;
    mEntry.figures.push_back(std::move(f));
    ++mSnapshots;
}

// Renders the entry and sends it to its part of the page.
void Report::finishEntry() {
    if (!mHaveEntry) return;
    // Cleared so that a second call without a new statement adds nothing.
    mHaveEntry = false;
    const Entry& e = mEntry;
    Held held;
    held.line = e.line;
    // A note counts too: its line stays visible in the middle of a long run, like one with an
    // error.
    held.found = !e.errorHtml.empty() || !e.notesHtml.empty() || !e.figures.empty();

    std::string out;
    int errors = 0, warnings = 0;
    if (!e.output.empty()) {
        // The output held can run a little past what is shown, and that rest joins the dropped
        // bytes. Of 20,000 bytes printed, 16,416 are kept and 3,584 dropped; a cut at 16,384 adds
        // 32, making 3,616.
        const size_t shown = clusterCut(e.output, kEntryBytes);
        const size_t dropped = e.dropped + (e.output.size() - shown);
        out += "<pre class=\"out\">";
        for (size_t at = 0; at < shown;) {
            size_t end = e.output.find('\n', at);
            // A line takes its newline with it, so the <pre> breaks where the output did; the last
            // one ends at the cut, even in mid-line.
            end = end == std::string::npos || end >= shown ? shown : end + 1;
            const std::string line = e.output.substr(at, end - at);
            const char level = logLevel(line);
            errors += level == 'E';
            warnings += level == 'W';
            if (level)
                out +=
                    std::string("<span class=\"log") + level + "\">" + htmlLine(line) + "</span>";
            else
                out += htmlLine(line);
            at = end;
        }
        // The notice gets a line of its own: a newline is added only if the shown text doesn't end
        // in one. Testing `shown` first keeps the index from going below zero.
        if (dropped)
            out += std::string(shown && e.output[shown - 1] != '\n' ? "\n" : "") +
                   "<span class=\"cut\">... and " + count(dropped, "byte", "bytes") +
                   " more, on standard output</span>\n";
        out += "</pre>\n";
    }
    mErrorLogs += size_t(errors);
    mWarningLogs += size_t(warnings);
    held.logged = errors || warnings;

    std::string html = "<div class=\"st\"";
    if (e.line > 0) html += " id=\"l" + std::to_string(e.line) + "\"";
    html += ">";
    if (e.line > 0) {
        // An error outranks a warning. The letter also completes the class name, logE or logW,
        // which must match the rules in kStyle.
        const char* mark = !e.errorHtml.empty() || errors ? "E" : warnings ? "W" : "";
        html += std::string("<div class=\"line\"><span class=\"ln\">") + std::to_string(e.line) +
                "</span><span class=\"mark" + (*mark ? std::string(" log") + mark : "") + "\">" +
                mark + "</span><span class=\"src" + (isComment(e.text) ? " comment" : "") + "\">" +
                shownHtml(e.text, kEntryBytes, "in the script") + "</span></div>";
    }
    html += "\n" + out;
    if (!e.errorHtml.empty()) html += "<pre class=\"err\">" + e.errorHtml + "</pre>\n";
    if (!e.notesHtml.empty()) html += "<pre class=\"note\">" + e.notesHtml + "</pre>\n";
    for (const Figure& f : e.figures) {
        // The caption appears twice in different forms: an attribute can't hold <bdi>, so alt
        // takes the plain isolating characters, while the figcaption takes the tags.
        html += std::string("<figure") + (f.snapshot ? " class=\"snap\"" : "") + "><a href=\"" +
                f.href + "\"><img src=\"" + f.href + "\" width=\"" + std::to_string(f.width) +
                "\" height=\"" + std::to_string(f.height) + "\" alt=\"" + isolatedPlain(f.caption) +
                "\"></a>\n<figcaption>" + htmlLine(f.caption);
        if (!f.snapshot) {
            html += "<pre>";
            for (const std::string& l : f.layers) html += htmlLine(l) + "\n";
            html += "</pre>";
        }
        html += "</figcaption></figure>\n";
    }
    html += "</div>\n";
    held.html = std::move(html);
    place(std::move(held));
}

void Report::place(Held held) {
    // Once an entry has gone to mLast, nothing is written directly any more, however small: the
    // loop below always leaves one entry there, so the order of the page holds. The 501st entry is
    // thus queued at the latest, and sooner if the first part runs out of bytes.
    if (mLast.empty() && mEntries < kFirstEntries &&
        mFirstBytes + held.html.size() <= kFirstBytes) {
        ++mEntries;
        mFirstBytes += held.html.size();
        write(held.html);
        return;
    }
    ++mEntries;
    mLastBytes += held.html.size();
    mLast.push_back(std::move(held));
    // The newest entry stays even if it alone exceeds kLastBytes.
    while (mLast.size() > kLastEntries || (mLast.size() > 1 && mLastBytes > kLastBytes)) {
        Held& old = mLast.front();
        bool shown = old.found || (old.logged && mMiddleLogs < kMiddleLogEntries);
        if (shown) {
            // Only entries shown for their log lines alone use up the kMiddleLogEntries allowance.
            mMiddleLogs += !old.found;
            // The bar for the lines skipped before this entry has to precede it on the page.
            writeGap();
            write(old.html);
        } else if (old.line > 0) {
            if (!mInGap) mGapFirst = old.line;
            mGapLast = old.line;
            mInGap = true;
        }
        // `old` refers to the front element, so its size is taken off before the pop destroys it.
        mLastBytes -= old.html.size();
        mLast.pop_front();
    }
}

// A bar for the lines left out since the last line shown: a range of line
// numbers, written as the numbers beside the lines are; the blank lines inside
// it are left out as well. The header says once why.
void Report::writeGap() {
    if (!mInGap) return;
    mLeftOut += size_t(mGapLast - mGapFirst + 1);
    write(std::string("<div class=\"gap\">") +
          (mGapFirst == mGapLast
               ? "line " + std::to_string(mGapFirst)
               : "lines " + std::to_string(mGapFirst) + " to " + std::to_string(mGapLast)) +
          " left out</div>\n");
    mInGap = false;
}

void Report::write(const std::string& html) {
    mFile.write(html.data(), html.size());
    // Offsets in the page rest on this count, so everything appended to the file must pass through
    // here.
    mWritten += html.size();
}

bool Report::close(int lines, std::string* error) {
    // The order matters: the last entry may push older ones out of mLast and widen the gap, and
    // the gap's bar belongs before the entries still held.
    finishEntry();
    writeGap();
    for (const Held& h : mLast) write(h.html);
    mLast.clear();
    mLastBytes = 0;
    write("</body>\n</html>\n");

    // Unsigned, so `lines` must be at least the number of numbered lines given to statement(), or
    // the result wraps round.
    const size_t blank = size_t(lines) - mStatements - mComments;
    std::string summary =
        "<p>" + count(size_t(lines), "line", "lines") +
        " read: " + count(mStatements, "statement", "statements") + ", " +
        count(mComments, "comment", "comments") + ", " + count(blank, "blank line", "blank lines") +
        ". " + count(mErrors, "error", "errors") + ", " +
        count(mErrorLogs, "E/ log line", "E/ log lines") + ", " +
        count(mWarningLogs, "W/ log line", "W/ log lines") + " (marked E and W). " +
        count(mPictures, "picture", "pictures") +
        " of the whole TV (the part outside the TV picture hatched, its edge outlined), " +
        count(mSnapshots, "snapshot", "snapshots") + " (framed in blue).";
    // mLeftOut is final by now, as the last gap was closed above.
    if (mLeftOut)
        summary +=
            " A long run: between its first and its last lines only those with an error, "
            "a snapshot, a picture or an E/ or W/ log line are shown; the grey bars name "
            "the " +
            count(mLeftOut, "line", "lines") + " left out, which standard output has in full.";
    summary += " A picture opens full size on a click. Made by tvout-sim " + std::string(kVersion) +
               ".</p>";
    // Padded to exactly the reserved size, so the write covers the blank stretch and nothing after
    // it. A longer text would lose its end, the closing tag included, so kSummarySpace must grow
    // with the wording.
    summary.resize(kSummarySpace, ' ');
    mFile.writeAt(mSummaryAt, summary.data(), summary.size());
    std::string why;
    if (!mFile.keep(&why)) {
        *error = "report: cannot write " + mFolder + "/index.html: " + why;
        return false;
    }
    return true;
}

}  // namespace sim
}  // namespace tvout
