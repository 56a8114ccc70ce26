// expect: a script's own checks of what the library did. One that does not
// hold is a failed line of its own kind (status 1), told apart from a script
// that is wrong (status 2).

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "Escape.h"
#include "Runner.h"
#include "StatementArgs.h"
#include "host/Compositor.h"

namespace tvout {
namespace sim {

using Kind = Arg::Kind;

namespace {

const char kUsage[] =
    "expect = INT | layer NAME shown|hidden|absent | layer NAME size W H | layer NAME at X Y | "
    "layer NAME posts N | file PATH \"TEXT\" | no file PATH | log \"TEXT\"";

// Most of a file's text a failed expectation shows.
const size_t kShownBytes = 80;

std::string shortLiteral(const std::string& bytes) {
    if (bytes.size() <= kShownBytes) return cLiteral(bytes);
    // Cut at a character's start, so that the literal shows no broken one.
    size_t cut = kShownBytes;
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
    return cLiteral(bytes.substr(0, cut)) + "... (" + std::to_string(bytes.size()) + " bytes)";
}

bool continuation(const std::string& bytes, size_t at) {
    return at < bytes.size() && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80;
}

// Bytes shown on each side of the first difference of two long texts.
const size_t kAroundBytes = 24;

// `bytes` around `at`, the cuts at characters' starts, with "..." where more
// of the text lies beyond.
std::string windowLiteral(const std::string& bytes, size_t at) {
    size_t from = at > kAroundBytes ? at - kAroundBytes : 0;
    while (from > 0 && continuation(bytes, from)) --from;
    size_t to = std::min(bytes.size(), at + kAroundBytes);
    while (to < bytes.size() && continuation(bytes, to)) ++to;
    return (from > 0 ? "..." : "") + cLiteral(bytes.substr(from, to - from)) +
           (to < bytes.size() ? "..." : "");
}

// What a file held where it is not what was expected: the whole text when
// both are short, else where they first differ, with the bytes around it on
// both sides, since two cut quotes may look the same.
std::string fileDifference(const std::string& got, const std::string& want) {
    if (got.size() <= kShownBytes && want.size() <= kShownBytes) return cLiteral(got);
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    // Both windows start at a character both texts share.
    while (at > 0 && continuation(got, at) && continuation(want, at)) --at;
    return plural(got.size(), "byte") +
           (got.size() == want.size() ? std::string() : ", not " + std::to_string(want.size())) +
           ", first different at byte " + std::to_string(at) + ": " + windowLiteral(got, at) +
           " where the text expected has " + windowLiteral(want, at);
}

bool isWord(const Statement& s, size_t i, const char* word) {
    return i < s.args.size() && s.args[i].kind == Kind::Word && s.args[i].text == word;
}

// Nothing in the line is wrong but what is missing.
bool usage(std::string* error) {
    *error = "usage: " + std::string(kUsage);
    return false;
}

// The word at fault, then the usage.
bool wrongWord(const Statement& s, size_t i, const std::string& want, std::string* error) {
    *error = "expect: argument " + std::to_string(i + 1) + " must be " + want + ", not " +
             (s.args[i].source.empty() ? std::string("\"\"") : s.args[i].source) +
             "; usage: " + kUsage;
    return false;
}

// An error of an argument's own (a bad integer, a bad name), then the usage.
bool withUsage(std::string* error) {
    *error += "; usage: " + std::string(kUsage);
    return false;
}

// `form` takes `count` arguments; false, naming the first one past them.
bool wantAtMost(const Statement& s, size_t count, const std::string& form, std::string* error) {
    if (s.args.size() <= count) return true;
    *error = "expect: argument " + std::to_string(count + 1) + " (" + s.args[count].source +
             ") is one more than " + form + " takes; usage: " + kUsage;
    return false;
}

const char kQuoted[] = "a string in double quotes";

}  // namespace

bool Runner::expectationFails(const std::string& expected, const std::string& got,
                              std::string* error) {
    *error = "expected " + expected + ", got " + got;
    mExpectationFailed = true;
    return false;
}

bool Runner::expectStatement(const Statement& s, std::string* error) {
    if (s.args.empty()) return usage(error);
    if (isWord(s, 0, "=")) return expectResult(s, error);
    if (isWord(s, 0, "layer")) return expectLayer(s, error);
    if (isWord(s, 0, "file") || isWord(s, 0, "no")) return expectFile(s, error);
    if (isWord(s, 0, "log")) return expectLog(s, error);
    return wrongWord(s, 0, "=, layer, file, no or log", error);
}

bool Runner::expectResult(const Statement& s, std::string* error) {
    int want = 0;
    if (s.args.size() < 2) return usage(error);
    if (s.args[1].kind != Kind::Int) return wrongWord(s, 1, "an integer", error);
    if (!wantAtMost(s, 2, "expect = INT", error)) return false;
    want = s.args[1].number;
    const std::string expected = "= " + std::to_string(want);
    if (!mLastCall.ran)
        return expectationFails(expected, "no result (no operation has run)", error);
    if (mLastCall.result != want)
        return expectationFails(
            expected, std::to_string(mLastCall.result) + " from " + mLastCall.name, error);
    return true;
}

bool Runner::expectLayer(const Statement& s, std::string* error) {
    std::string name;
    if (s.args.size() < 3) return usage(error);
    if (!wantName(s, 1, &name, error)) return withUsage(error);
    const std::string& what = s.args[2].text;
    const bool state = what == "shown" || what == "hidden" || what == "absent";
    const bool pair = what == "size" || what == "at";
    if (s.args[2].kind != Kind::Word || !(state || pair || what == "posts"))
        return wrongWord(s, 2, "shown, hidden, absent, size, at or posts", error);
    const size_t count = state ? 3 : pair ? 5 : 4;
    if (s.args.size() < count) return usage(error);
    if (!wantAtMost(s, count,
                    "expect layer NAME " + what +
                        (what == "size"    ? " W H"
                         : what == "at"    ? " X Y"
                         : what == "posts" ? " N"
                                           : ""),
                    error))
        return false;
    int a = 0, b = 0;
    if ((pair || what == "posts") && !wantInt(s, 3, &a, error)) return withUsage(error);
    if (pair && !wantInt(s, 4, &b, error)) return withUsage(error);

    std::string expected = "layer " + name + ' ' + what;
    if (pair) expected += ' ' + std::to_string(a) + ' ' + std::to_string(b);
    if (what == "posts") expected += ' ' + std::to_string(a);
    host::LayerInfo layer;
    if (!host::compositor().findLayer(name, &layer))
        return what == "absent" || expectationFails(expected, "absent", error);
    std::string got;
    if (state) {
        got = layer.shown ? "shown" : "hidden";
        if (got == what) return true;
    } else if (what == "size") {
        if (layer.width == a && layer.height == b) return true;
        got = "size " + std::to_string(layer.width) + ' ' + std::to_string(layer.height);
    } else if (what == "at") {
        if (layer.x == a && layer.y == b) return true;
        got = "at " + std::to_string(layer.x) + ' ' + std::to_string(layer.y);
    } else {
        if (layer.posts == a) return true;
        got = "posts " + std::to_string(layer.posts);
    }
    return expectationFails(expected, got, error);
}

bool Runner::expectFile(const Statement& s, std::string* error) {
    const bool none = isWord(s, 0, "no");
    if (none && s.args.size() >= 2 && !isWord(s, 1, "file"))
        return wrongWord(s, 1, "file (expect no file PATH)", error);
    if (s.args.size() < 3) return usage(error);
    if (!none && s.args[2].kind != Kind::String) return wrongWord(s, 2, kQuoted, error);
    if (!wantAtMost(s, 3, none ? "expect no file PATH" : "expect file PATH \"TEXT\"", error))
        return false;
    const size_t at = none ? 2 : 1;
    std::string path;
    // "no file" looks at the entry itself, a link included; a text is read
    // through the links, as cat reads it, each followed as the device would.
    if (!wantDevicePath(s, at, none ? host::PathUse::Entry : host::PathUse::Read, &path, error))
        return false;
    const std::string& shown = s.args[at].text;
    const std::string expected =
        none ? "no file " + shown : "file " + shown + ' ' + shortLiteral(s.args[2].text);

    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return none || expectationFails(expected, "no file", error);
    if (S_ISDIR(st.st_mode)) return expectationFails(expected, "a folder", error);
    if (none) {
        std::string what = S_ISREG(st.st_mode)   ? "a file of " + plural(size_t(st.st_size), "byte")
                           : S_ISLNK(st.st_mode) ? "a link"
                                                 : "a file that is not regular";
        return expectationFails(expected, what, error);
    }
    std::string bytes, why;
    if (!readRegularFile(path, kMaxReadBytes, &bytes, &why)) {
        *error = "expect: cannot read " + shown + ": " + why;
        return false;
    }
    if (bytes == s.args[2].text) return true;
    return expectationFails(expected, fileDifference(bytes, s.args[2].text), error);
}

bool Runner::expectLog(const Statement& s, std::string* error) {
    if (s.args.size() < 2) return usage(error);
    if (s.args[1].kind != Kind::String) return wrongWord(s, 1, kQuoted, error);
    if (!wantAtMost(s, 2, "expect log \"TEXT\"", error)) return false;
    const std::string& text = s.args[1].text;
    const std::string expected = "log " + cLiteral(text);
    if (!mLastCall.ran) return expectationFails(expected, "no log (no operation has run)", error);
    const std::vector<std::string>& lines = mLastCall.log;
    if (std::any_of(lines.begin(), lines.end(),
                    [&](const std::string& l) { return l.find(text) != std::string::npos; }))
        return true;
    std::string got = lines.empty()
                          ? "no log line from " + mLastCall.name
                          : "no such line of the " + plural(lines.size(), "line") + " from " +
                                mLastCall.name + ", the last " + shortLiteral(lines.back());
    return expectationFails(expected, got, error);
}

}  // namespace sim
}  // namespace tvout
