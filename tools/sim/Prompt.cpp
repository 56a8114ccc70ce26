#include "Prompt.h"

#include <histedit.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>

#include "HistoryFile.h"
#include "Interrupt.h"
#include "Statements.h"

namespace tvout {
namespace sim {

namespace fs = std::filesystem;

struct Prompt::State {
    EditLine* el = nullptr;
    History* history = nullptr;
    std::string historyFile;
    std::function<std::vector<std::string>()> layers;
};

namespace {

const char* promptText(EditLine*) { return "tvout> "; }

// One key for the line editor: a character of the locale's encoding, 0 at
// the end of input, -1 with EINTR when a signal came. It waits on the
// terminal and on the signal pipe at once, so a Ctrl-C that comes while the
// editor is busy drawing is not lost.
int readKey(EditLine*, wchar_t* out) {
    char bytes[MB_LEN_MAX];
    size_t n = 0;
    std::mbstate_t state = {};
    const int wake = interruptFd();
    for (;;) {
        struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}};
        int ready = poll(fds, wake >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno != EINTR) return -1;
        if (pendingInterrupt() || (wake >= 0 && (fds[1].revents & POLLIN))) {
            errno = EINTR;
            return -1;
        }
        if (ready <= 0) continue;
        ssize_t got = read(STDIN_FILENO, bytes + n, 1);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return got == 0 ? 0 : -1;
        ++n;
        wchar_t c = 0;
        size_t used = std::mbrtowc(&c, bytes, n, &state);
        if (used == static_cast<size_t>(-2) && n < sizeof bytes) continue;  // more to come
        // A byte the encoding does not take goes in as itself.
        *out = used <= n ? c : static_cast<unsigned char>(bytes[0]);
        return 1;
    }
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

}  // namespace

std::string historyPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/tvout-sim/history";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/tvout-sim/history";
    return "";
}

Prompt::Prompt(std::function<std::vector<std::string>()> layers) : mState(new State) {
    State& s = *mState;
    s.layers = std::move(layers);
    s.history = history_init();
    HistEvent ev;
    history(s.history, &ev, H_SETSIZE, 1000);
    history(s.history, &ev, H_SETUNIQUE, 1);
    s.historyFile = historyPath();
    if (historyLoadable(s.historyFile)) history(s.history, &ev, H_LOAD, s.historyFile.c_str());

    s.el = el_init("tvout-sim", stdin, stdout, stderr);
    el_set(s.el, EL_EDITOR, "emacs");
    el_set(s.el, EL_PROMPT, promptText);
    el_set(s.el, EL_HIST, history, s.history);
    el_set(s.el, EL_CLIENTDATA, mState.get());
    el_set(s.el, EL_GETCFN, readKey);
    // The wide form: the narrow one copies the two names and never frees them.
    el_wset(s.el, EL_ADDFN, L"tvout-complete", L"complete a name", complete);
    el_set(s.el, EL_BIND, "^I", "tvout-complete", nullptr);
    el_source(s.el, nullptr);  // the user's ~/.editrc, when there is one
}

Prompt::~Prompt() {
    State& s = *mState;
    if (s.el) el_end(s.el);
    if (!s.historyFile.empty()) {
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
        if (count < 0 && errno == EINTR && pendingInterrupt() == SIGINT) {
            takeInterrupt();
            // Ctrl-C: the line goes, a new prompt comes on a line of its own.
            std::fputs("^C\n", stdout);
            el_reset(s.el);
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
