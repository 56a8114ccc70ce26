#include "Prompt.h"

#include <fcntl.h>
#include <histedit.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "Clusters.h"
#include "Descriptors.h"
#include "HistoryFile.h"
#include "Interrupt.h"
#include "KeySequences.h"
#include "Statements.h"

namespace tvout {
namespace sim {

namespace fs = std::filesystem;

struct Prompt::State {
    EditLine* el = nullptr;
    History* history = nullptr;
    std::string historyFile;
    // False when a file is at the history's path and was not read.
    bool keepHistory = false;
    std::function<std::vector<std::string>()> layers;
    // Bytes read after one the encoding did not take, for the next keys.
    std::string unread;
    // The rest of a key sequence read whole, for the editor's next reads; a
    // key that ended a sequence unseen, to be read anew.
    std::wstring keys;
    wchar_t again = 0;
    // What the prompt shows: "tvout> ", or the search and its pattern.
    std::wstring prompt;
    std::string promptBytes;
    bool searching = false;
    // How SIGWINCH was handled before the prompt took it.
    struct sigaction oldResize = {};
    bool resizeCaught = false;
};

namespace {

const wchar_t kPromptText[] = L"tvout> ";
// ^R starts a search and goes on to an older line; ^G ends it, as Ctrl-C
// does there.
const wchar_t kSearch = 0x12;
const wchar_t kAbortSearch = 0x07;
const wchar_t kEscape = 0x1b;

Prompt::State& stateOf(EditLine* el) {
    void* data = nullptr;
    el_get(el, EL_CLIENTDATA, &data);
    return *static_cast<Prompt::State*>(data);
}

std::string toBytes(const std::wstring& text) {
    std::string out;
    std::mbstate_t state = {};
    for (wchar_t c : text) {
        char bytes[MB_LEN_MAX];
        size_t n = std::wcrtomb(bytes, c, &state);
        if (n != static_cast<size_t>(-1)) out.append(bytes, n);
    }
    return out;
}

// The text of the bytes, "" when they are not of the locale's encoding.
std::wstring fromBytes(const std::string& bytes) {
    std::wstring out(bytes.size(), L'\0');
    size_t n = std::mbstowcs(&out[0], bytes.c_str(), out.size());
    if (n == static_cast<size_t>(-1)) return L"";
    out.resize(n);
    return out;
}

const char* promptText(EditLine* el) { return stateOf(el).promptBytes.c_str(); }

void setPrompt(Prompt::State& s, const std::wstring& prompt) {
    s.prompt = prompt;
    s.promptBytes = toBytes(prompt);
}

// Columns from the prompt's start to `to` in the line; -1 past a control
// character, whose width the editor decides.
int columnsTo(const Prompt::State& s, const LineInfoW* line, const wchar_t* to) {
    int width = 0;
    for (wchar_t c : s.prompt) width += std::max(wcwidth(c), 0);
    for (const wchar_t* c = line->buffer; c < to; ++c) {
        int w = wcwidth(*c);
        if (w < 0) return -1;
        width += w;
    }
    return width;
}

// The line editor keeps one code point a cell, and a redraw (a line from the
// history, Ctrl-L, a change before the mark) leaves out a mark that takes no
// cell. A line holding one is drawn again whole, when it fits on its row,
// before each key: the cells and the cursor stay where the editor has them.
// The look stops at the row's end, so that a key costs the same however long
// the line: a paste types every one of its characters as a key.
void drawMarks(EditLine* el, const Prompt::State& s) {
    const LineInfoW* line = el_wline(el);
    int columns = 0;
    if (el_get(el, EL_GETTC, "co", &columns, nullptr) != 0 || columns <= 0) return;
    // More characters than a row holds with marks on every one of them.
    if (line->lastchar - line->buffer > 16 * columns) return;
    int width = 0;
    for (wchar_t c : s.prompt) width += std::max(wcwidth(c), 0);
    bool marks = false;
    for (const wchar_t* c = line->buffer; c < line->lastchar && width < columns; ++c) {
        const int w = wcwidth(*c);
        if (w < 0) return;  // a control character, whose width the editor decides
        marks = marks || (*c != 0 && w == 0);
        width += w;
    }
    if (!marks || width >= columns) return;
    const int cursor = columnsTo(s, line, line->cursor);
    std::string out =
        "\r" + s.promptBytes + toBytes(std::wstring(line->buffer, line->lastchar)) + "\x1b[K\r";
    if (cursor > 0) out += "\x1b[" + std::to_string(cursor) + "C";
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
}

// The terminal's size changed: the handler writes a byte to the second end.
int gResized[2] = {-1, -1};

void onResize(int) {
    const int saved = errno;
    char byte = 1;
    ssize_t ignored = write(gResized[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

// The line drawn again for the terminal's new width. A terminal that
// reflows its rows (most do) has put the cursor as many cells from the
// prompt's start as before, in rows of the new width: the picture is cleared
// from the row where the prompt now starts, and the editor draws it anew
// there.
void redrawResized(Prompt::State& s) {
    char bytes[64];
    while (read(gResized[0], bytes, sizeof bytes) > 0) {
    }
    EditLine* el = s.el;
    const int column = columnsTo(s, el_wline(el), el_wline(el)->cursor);
    el_resize(el);
    int columns = 0;
    if (el_get(el, EL_GETTC, "co", &columns, nullptr) != 0 || columns <= 0 || column < 0) return;
    std::string up = "\r";
    if (column / columns > 0) up += "\x1b[" + std::to_string(column / columns) + "A";
    std::fputs((up + "\x1b[J").c_str(), stdout);
    std::fflush(stdout);
    el_set(el, EL_REFRESH);
}

// A character of the locale's encoding from the terminal, 0 at the end of
// input, -1 with EINTR when a signal came. It waits on the terminal and on the
// signal pipe at once, so a Ctrl-C that comes while the editor is busy drawing
// is not lost. Ctrl-C in a search ends the search, as ^G does, and the run
// goes on.
int nextKey(Prompt::State& s, wchar_t* out) {
    std::string& unread = s.unread;
    char bytes[MB_LEN_MAX];
    size_t n = 0;
    std::mbstate_t state = {};
    const int wake = interruptFd();
    for (;;) {
        int ready = 1;
        bool woken = false;
        if (unread.empty()) {
            // A descriptor below 0 is left out of the wait.
            struct pollfd fds[3] = {
                {STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}, {gResized[0], POLLIN, 0}};
            ready = poll(fds, 3, -1);
            if (ready < 0 && errno != EINTR) return -1;
            woken = wake >= 0 && (fds[1].revents & POLLIN);
            if (!woken && gResized[0] >= 0 && (fds[2].revents & POLLIN)) {
                redrawResized(s);
                continue;
            }
            if (!woken && ready > 0 && !fds[0].revents) continue;
        }
        if (pendingInterrupt() || woken) {
            if (pendingInterrupt() == SIGINT && s.searching) {
                takeInterrupt();
                *out = kAbortSearch;
                return 1;
            }
            errno = EINTR;
            return -1;
        }
        if (unread.empty()) {
            if (ready <= 0) continue;
            ssize_t got = read(STDIN_FILENO, bytes + n, 1);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) return got == 0 ? 0 : -1;
        } else {
            bytes[n] = unread[0];
            unread.erase(0, 1);
        }
        ++n;
        // The state holds the bytes taken so far: only the new one goes in.
        wchar_t c = 0;
        size_t used = std::mbrtowc(&c, bytes + n - 1, 1, &state);
        if (used == static_cast<size_t>(-2) && n < sizeof bytes) continue;  // more to come
        if (used <= 1) {
            *out = c;
            return 1;
        }
        // A byte the encoding does not take goes in as itself; the ones after
        // it may start a character of their own.
        *out = static_cast<unsigned char>(bytes[0]);
        unread.insert(0, bytes + 1, n - 1);
        return 1;
    }
}

// One key for the line editor. An escape sequence is read whole first: the
// editor sees one it binds, and nothing of one it does not.
int readKey(EditLine* el, wchar_t* out) {
    Prompt::State& s = stateOf(el);
    for (;;) {
        if (!s.keys.empty()) {
            *out = s.keys[0];
            s.keys.erase(0, 1);
            return 1;
        }
        wchar_t c = s.again;
        s.again = 0;
        if (!c) {
            drawMarks(el, s);
            const int got = nextKey(s, &c);
            if (got != 1) return got;
        }
        if (c != kEscape) {
            *out = c;
            return 1;
        }
        const int got =
            readEscapeSequence([&](wchar_t* key) { return nextKey(s, key); }, &s.keys, &s.again);
        if (got != 1) return got;
    }
}

// The line becomes `text` with the cursor at `cursor`, after `prompt`, drawn
// anew. The editor draws a new picture of the line from the prompt's start, so
// the terminal's cursor goes there first, from the row the old picture left
// it on.
void showLine(EditLine* el, Prompt::State& s, const std::wstring& prompt, const std::wstring& text,
              size_t cursor) {
    const LineInfoW* line = el_wline(el);
    int columns = 0;
    const int column = columnsTo(s, line, line->cursor);
    if (el_get(el, EL_GETTC, "co", &columns, nullptr) == 0 && columns > 0 && column >= 0) {
        std::string up = "\r";
        if (column / columns > 0) up += "\x1b[" + std::to_string(column / columns) + "A";
        std::fputs((up + "\x1b[J").c_str(), stdout);
    }
    setPrompt(s, prompt);
    el_cursor(el, int(line->lastchar - line->cursor));
    el_wdeletestr(el, int(line->lastchar - line->buffer));
    if (!text.empty()) el_winsertstr(el, text.c_str());
    el_cursor(el, -int(text.size() - std::min(cursor, text.size())));
    el_set(el, EL_REFRESH);
}

// The history's lines that hold `pattern`, newest first; where it starts in each.
std::vector<std::pair<std::wstring, size_t>> matches(History* lines, const std::wstring& pattern) {
    std::vector<std::pair<std::wstring, size_t>> found;
    HistEvent ev;
    for (int r = history(lines, &ev, H_FIRST); r >= 0; r = history(lines, &ev, H_NEXT)) {
        std::wstring text = fromBytes(ev.str);
        while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
        size_t at = text.find(pattern);
        if (at != std::wstring::npos &&
            std::none_of(found.begin(), found.end(),
                         [&](const auto& f) { return f.first == text; }))
            found.push_back({text, at});
    }
    return found;
}

// Ctrl-R: a search of the history as the pattern is typed, in any script.
// Ctrl-R again goes to the next older line that holds it, Backspace takes
// the pattern's last character back, Ctrl-C or ^G puts back the line the
// search started from; any other key ends the search on the line found and
// does what it does there (Enter runs it).
unsigned char searchHistory(EditLine* el, int) {
    Prompt::State& s = stateOf(el);
    const LineInfoW* line = el_wline(el);
    const std::wstring original(line->buffer, line->lastchar);
    const size_t originalCursor = size_t(line->cursor - line->buffer);
    const std::wstring typedPrompt = s.prompt;
    std::wstring pattern;
    size_t older = 0;  // how many older lines that hold it Ctrl-R went past
    std::wstring shown = original;
    size_t shownCursor = originalCursor;
    bool failing = false;
    s.searching = true;
    auto endOn = [&](const std::wstring& text, size_t cursor) {
        s.searching = false;
        showLine(el, s, typedPrompt, text, cursor);
    };
    for (;;) {
        showLine(el, s,
                 std::wstring(failing ? L"failing " : L"") + L"search \"" + pattern + L"\": ",
                 shown, shownCursor);
        wchar_t c = 0;
        int got = el_wgetc(el, &c);
        if (got != 1 || c == kAbortSearch) {
            endOn(original, originalCursor);
            return got == 1 ? CC_REFRESH : CC_EOF;
        }
        const bool rubout = c == 0x7f || c == 0x08;
        if (c != kSearch && !rubout && (c < 0x20 || wcwidth(c) < 0)) {
            endOn(shown, shownCursor);
            // Enter too: its own binding ends the line where the terminal shows it.
            wchar_t key[2] = {c, 0};
            el_wpush(el, key);
            return CC_REFRESH;
        }
        if (c == kSearch) {
            ++older;
        } else {
            if (!rubout)
                pattern += c;
            else if (!pattern.empty())
                pattern.pop_back();
            older = 0;
        }
        if (pattern.empty()) {
            failing = false;
            shown = original;
            shownCursor = originalCursor;
            continue;
        }
        std::vector<std::pair<std::wstring, size_t>> found = matches(s.history, pattern);
        failing = older >= found.size();
        if (found.empty()) continue;
        older = std::min(older, found.size() - 1);
        shown = found[older].first;
        shownCursor = found[older].second;
    }
}

// The line's clusters: what the terminal shows as one character.
struct LineClusters {
    const LineInfoW* line;
    std::vector<size_t> bounds;
    size_t cursor;  // in code points

    explicit LineClusters(EditLine* el)
        : line(el_wline(el)),
          bounds(clusterBounds(line->buffer, size_t(line->lastchar - line->buffer))),
          cursor(size_t(line->cursor - line->buffer)) {}

    // The index in `bounds` of the last bound at or before `at`.
    size_t boundAt(size_t at) const {
        return size_t(std::upper_bound(bounds.begin(), bounds.end(), at) - bounds.begin()) - 1;
    }
    // The start of the cluster before the cursor; the cursor at the start.
    size_t before() const {
        const size_t i = boundAt(cursor);
        return bounds[i] < cursor ? bounds[i] : bounds[i > 0 ? i - 1 : 0];
    }
    // The end of the cluster under the cursor; the cursor at the end.
    size_t after() const {
        const size_t i = boundAt(cursor);
        return i + 1 < bounds.size() ? bounds[i + 1] : cursor;
    }
    // A word is made of letters, digits and the characters the editor's own
    // word moves take; a cluster is of a word by its first code point.
    bool inWord(size_t i) const {
        const wchar_t c = line->buffer[bounds[i]];
        return std::iswalnum(wint_t(c)) || std::wcschr(L"*?_-.[]~=", c);
    }
    // The end of the word at or after the cursor, as Meta-F goes.
    size_t nextWordEnd() const {
        size_t i = boundAt(cursor);
        const size_t last = bounds.size() - 1;
        while (i < last && !inWord(i)) ++i;
        while (i < last && inWord(i)) ++i;
        return bounds[i];
    }
    // The start of the word before the cursor, as Meta-B goes.
    size_t previousWordStart() const {
        size_t i = boundAt(cursor);
        if (bounds[i] < cursor) ++i;  // inside a cluster: from its end
        while (i > 0 && !inWord(i - 1)) --i;
        while (i > 0 && inWord(i - 1)) --i;
        return bounds[i];
    }
};

unsigned char moveTo(EditLine* el, const LineClusters& c, size_t to) {
    if (to == c.cursor) return CC_ERROR;
    el_cursor(el, int(to) - int(c.cursor));
    return CC_CURSOR;
}

// Deletes from the cursor to `to`, on either side of it.
unsigned char deleteTo(EditLine* el, const LineClusters& c, size_t to) {
    if (to == c.cursor) return CC_ERROR;
    if (to > c.cursor) el_cursor(el, int(to - c.cursor));
    el_wdeletestr(el, int(to > c.cursor ? to - c.cursor : c.cursor - to));
    return CC_REFRESH;
}

unsigned char moveLeft(EditLine* el, int) {
    LineClusters c(el);
    return moveTo(el, c, c.before());
}

unsigned char moveRight(EditLine* el, int) {
    LineClusters c(el);
    return moveTo(el, c, c.after());
}

unsigned char nextWord(EditLine* el, int) {
    LineClusters c(el);
    return moveTo(el, c, c.nextWordEnd());
}

unsigned char previousWord(EditLine* el, int) {
    LineClusters c(el);
    return moveTo(el, c, c.previousWordStart());
}

unsigned char deleteBefore(EditLine* el, int) {
    LineClusters c(el);
    return deleteTo(el, c, c.before());
}

unsigned char deleteAfter(EditLine* el, int) {
    LineClusters c(el);
    return deleteTo(el, c, c.after());
}

unsigned char deleteNextWord(EditLine* el, int) {
    LineClusters c(el);
    return deleteTo(el, c, c.nextWordEnd());
}

unsigned char deletePreviousWord(EditLine* el, int) {
    LineClusters c(el);
    return deleteTo(el, c, c.previousWordStart());
}

// A key that is bound so that it types nothing (Insert, F1).
unsigned char ignoreKey(EditLine*, int) { return CC_NORM; }

// Ctrl-D: the end of input on an empty line, else Delete.
unsigned char deleteOrEnd(EditLine* el, int) {
    const LineInfoW* line = el_wline(el);
    if (line->buffer == line->lastchar) return CC_EOF;
    return deleteAfter(el, 0);
}

// Tab: the longest common start of the words that fit; a list of them when
// that adds nothing.
unsigned char complete(EditLine* el, int) {
    void* data = nullptr;
    el_get(el, EL_CLIENTDATA, &data);
    auto* state = static_cast<Prompt::State*>(data);
    const LineInfo* info = el_line(el);
    std::string before(info->buffer, info->cursor);
    std::vector<std::string> words = completions(before, state->layers());
    if (words.empty()) return CC_REFRESH_BEEP;
    size_t start =
        before.find_last_of(" \t") == std::string::npos ? 0 : before.find_last_of(" \t") + 1;
    const std::string typed = before.substr(start);
    std::string common = words[0];
    for (const std::string& w : words) {
        size_t n = 0;
        while (n < common.size() && n < w.size() && common[n] == w[n]) ++n;
        common.resize(n);
    }
    if (words.size() == 1) common += ' ';
    if (common.size() > typed.size()) {
        el_insertstr(el, common.substr(typed.size()).c_str());
        return CC_REFRESH;
    }
    std::string list = "\n";
    for (const std::string& w : words) list += w + "  ";
    std::fprintf(stdout, "%s\n", list.c_str());
    return CC_REDISPLAY;
}

// The editor's command for a key sequence's action.
const char* commandOf(KeyAction action) {
    switch (action) {
        case KeyAction::Left:
            return "tvout-left";
        case KeyAction::Right:
            return "tvout-right";
        case KeyAction::WordLeft:
            return "tvout-previous-word";
        case KeyAction::WordRight:
            return "tvout-next-word";
        case KeyAction::Up:
            return "ed-prev-history";
        case KeyAction::Down:
            return "ed-next-history";
        case KeyAction::Home:
            return "ed-move-to-beg";
        case KeyAction::End:
            return "ed-move-to-end";
        case KeyAction::Delete:
            return "tvout-delete";
        case KeyAction::DeleteWord:
            return "tvout-delete-next-word";
        case KeyAction::Ignore:
            return "tvout-ignore";
    }
    return "tvout-ignore";
}

// Keys as the editor's bind reads them, where ^ and \ start a control
// character and an escape.
std::string bindable(const std::string& keys) {
    std::string out;
    for (char c : keys) {
        if (c == '^' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

bool utf8Keys() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

// The editor decodes keys and measures what it draws by LC_CTYPE, and a
// program starts in "C", which takes no byte past ASCII. A script is UTF-8, as
// is the library's text, so the terminal's own locale is used when it is
// UTF-8 and C.UTF-8 otherwise (LANG=C, or none, at a terminal that sends
// UTF-8 all the same). Only LC_CTYPE changes: numbers and messages stay "C".
void useUtf8Keys() {
    if (utf8Keys()) return;
    std::setlocale(LC_CTYPE, "");
    if (!utf8Keys()) std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

std::string historyPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/tvout-sim/history";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/tvout-sim/history";
    return "";
}

Prompt::Prompt(std::function<std::vector<std::string>()> layers) : mState(new State) {
    useUtf8Keys();
    State& s = *mState;
    s.layers = std::move(layers);
    s.history = history_init();
    HistEvent ev;
    history(s.history, &ev, H_SETSIZE, 1000);
    history(s.history, &ev, H_SETUNIQUE, 1);
    s.historyFile = historyPath();
    s.keepHistory = loadHistory(s.history, s.historyFile);

    s.el = el_init("tvout-sim", stdin, stdout, stderr);
    el_set(s.el, EL_EDITOR, "emacs");
    setPrompt(s, kPromptText);
    el_set(s.el, EL_PROMPT, promptText);
    el_set(s.el, EL_HIST, history, s.history);
    el_set(s.el, EL_CLIENTDATA, mState.get());
    el_set(s.el, EL_GETCFN, readKey);
    // The wide form: the narrow one copies the two names and never frees them.
    el_wset(s.el, EL_ADDFN, L"tvout-complete", L"complete a name", complete);
    el_set(s.el, EL_BIND, "^I", "tvout-complete", nullptr);
    // The editor's own search looks a character past U+00FF up as a key by its
    // low byte (U+4E16 as Ctrl-V), which ends it: this one takes any.
    el_wset(s.el, EL_ADDFN, L"tvout-search", L"search the history", searchHistory);
    el_set(s.el, EL_BIND, "^R", "tvout-search", nullptr);
    // Moving and deleting take what the terminal shows as one character: the
    // editor's own commands go a code point at a time, into a flag or between
    // an emoji and its skin tone.
    struct Command {
        const wchar_t* name;
        const wchar_t* help;
        unsigned char (*run)(EditLine*, int);
        std::initializer_list<const char*> keys;
    };
    const Command kCommands[] = {
        {L"tvout-left", L"move left over a character", moveLeft, {"^B"}},
        {L"tvout-right", L"move right over a character", moveRight, {"^F"}},
        {L"tvout-rubout", L"delete the character before", deleteBefore, {"^?", "^H"}},
        {L"tvout-delete", L"delete the character under", deleteAfter, {}},
        {L"tvout-delete-or-end", L"delete the character under, or end", deleteOrEnd, {"^D"}},
        {L"tvout-next-word", L"move to the end of the word", nextWord, {"\033f", "\033F"}},
        {L"tvout-previous-word",
         L"move to the start of the word",
         previousWord,
         {"\033b", "\033B"}},
        {L"tvout-delete-next-word",
         L"delete to the end of the word",
         deleteNextWord,
         {"\033d", "\033D"}},
        {L"tvout-delete-previous-word",
         L"delete to the start of the word",
         deletePreviousWord,
         {"\033^?", "\033^H"}},
        {L"tvout-ignore", L"type nothing", ignoreKey, {}},
    };
    for (const Command& c : kCommands) {
        el_wset(s.el, EL_ADDFN, c.name, c.help, c.run);
        const std::string name = toBytes(c.name);
        for (const char* key : c.keys) el_set(s.el, EL_BIND, key, name.c_str(), nullptr);
    }
    // Every key sequence of the table, also the ones that do nothing: readKey
    // hands the editor no other.
    for (const KeySequence& k : keySequences())
        el_set(s.el, EL_BIND, bindable(k.keys).c_str(), commandOf(k.action), nullptr);
    el_source(s.el, nullptr);  // the user's ~/.editrc, when there is one

    if (gResized[0] < 0) makePipeAside(gResized);
    if (gResized[0] >= 0) {
        struct sigaction action = {};
        action.sa_handler = onResize;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;  // only the wait for a key looks
        sigaction(SIGWINCH, &action, &s.oldResize);
        s.resizeCaught = true;
    }
}

Prompt::~Prompt() {
    State& s = *mState;
    if (s.resizeCaught) sigaction(SIGWINCH, &s.oldResize, nullptr);
    if (s.el) el_end(s.el);
    if (s.keepHistory) {
        std::error_code ec;
        fs::create_directories(fs::path(s.historyFile).parent_path(), ec);
        if (!saveHistory(s.history, s.historyFile))
            std::fprintf(stderr, "tvout-sim: cannot keep the history in %s\n",
                         s.historyFile.c_str());
    }
    history_end(s.history);
}

bool Prompt::read(std::string* line) {
    State& s = *mState;
    for (;;) {
        int count = 0;
        const char* text = el_gets(s.el, &count);
        if (text && count > 0) {
            *line = text;
            while (!line->empty() && (line->back() == '\n' || line->back() == '\r'))
                line->pop_back();
            // quit is not kept: Up at the next start would end that run at once.
            if (!line->empty() && line->compare(0, 4, "quit") != 0) {
                HistEvent ev;
                history(s.history, &ev, H_ENTER, line->c_str());
            }
            return true;
        }
        // Ctrl-C ends the read wherever the editor waited for a key: at the
        // line (-1, EINTR) or inside a command that reads one more (0).
        if (!text && pendingInterrupt() == SIGINT) {
            takeInterrupt();
            // Ctrl-C: the line goes, a new prompt comes on a line of its own.
            std::fputs("^C\n", stdout);
            el_reset(s.el);
            s.keys.clear();
            s.again = 0;
            continue;
        }
        // Another signal that ends the run (the caller looks), or one such as
        // a resize that only woke the read.
        if (count < 0 && errno == EINTR && !pendingInterrupt()) continue;
        std::fputs("\n", stdout);  // the prompt's line, ended by end of input
        return false;
    }
}

}  // namespace sim
}  // namespace tvout
