/*
 * Moves the prompt's history between libedit and a file without destroying what it did not
 * understand. Loading checks type, size and first line before libedit sees the file, then repairs
 * lines the editor could not show. Its result tells the caller whether saving to the same path is
 * allowed; saving does not check that again. Saving writes a complete new file first and renames
 * it into place at the end.
 */
#include "HistoryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Escape.h"

namespace tvout {
namespace sim {

namespace fs = std::filesystem;

namespace {

bool notRead(const std::string& path, const char* why) {
    std::fprintf(stderr, "tvout-sim: the history %s is not read, and will not be written: %s\n",
                 escapeControls(path).c_str(), why);
    return false;
}

// The history's lines, oldest first.
std::vector<std::string> linesOf(History* history) {
    std::vector<std::string> lines;
    HistEvent ev;
    // libedit counts from the newest entry, so H_LAST is the oldest and H_PREV steps towards newer
    // ones. A negative result ends the walk, at once for an empty history.
    for (int r = ::history(history, &ev, H_LAST); r >= 0; r = ::history(history, &ev, H_PREV))
        lines.push_back(ev.str);
    return lines;
}

// The line editor cannot show a line that is not of the locale's encoding, and
// Up stops at it: such lines are entered again with U+FFFD for their bad bytes.
void repairLines(History* history) {
    // These are copies, which they must be: H_CLEAR below frees the entries' own text.
    std::vector<std::string> lines = linesOf(history);
    bool bad = false;
    for (std::string& line : lines) {
        std::string good = withReplacementCharacters(line);
        bad = bad || good != line;
        line = std::move(good);
    }
    if (!bad) return;
    HistEvent ev;
    ::history(history, &ev, H_CLEAR);
    // Entering the oldest first keeps the order, so Up still begins at the newest line.
    for (const std::string& line : lines) ::history(history, &ev, H_ENTER, line.c_str());
}

}  // namespace

std::string withReplacementCharacters(const std::string& line) {
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size();) {
        // ASCII is settled here because utf8Length returns 0 for it and would have it replaced.
        size_t n = static_cast<unsigned char>(line[i]) < 0x80 ? 1 : utf8Length(line, i);
        if (n == 0) {
            // One replacement per bad byte: a, FF, FE, b becomes a, two U+FFFD, b, growing from 4
            // bytes to 8.
            out += "\xef\xbf\xbd";
            ++i;
        } else {
            out.append(line, i, n);
            i += n;
        }
    }
    return out;
}

bool loadHistory(History* history, const std::string& path) {
    if (path.empty()) return false;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        // A missing file holds nothing to lose, so saving may create it. Any other failure may
        // hide a real history, so it blocks saving.
        if (errno == ENOENT) return true;
        return notRead(path, std::strerror(errno));
    }
    // Checked before the open, since opening a FIFO for reading would wait for a writer.
    if (!S_ISREG(st.st_mode)) return notRead(path, "it is not a regular file");
    if (uint64_t(st.st_size) > kMaxHistoryBytes) return notRead(path, "it is larger than 4 MiB");
    FILE* file = std::fopen(path.c_str(), "re");
    if (!file) return notRead(path, std::strerror(errno));
    // The cookie is 12 characters and its sizeof 13, so up to 13 bytes are read: the cookie and
    // the byte after it. The 14th stays zero and ends the string.
    char first[sizeof kHistoryCookie + 1] = {};
    const size_t got = std::fread(first, 1, sizeof first - 1, file);
    std::fclose(file);
    if (got == 0) return true;  // empty: nothing in it to lose
    // The byte after the cookie must be a newline, or zero when the file ends there; a longer
    // first line that merely begins like the cookie is refused.
    if (std::strncmp(first, kHistoryCookie, std::strlen(kHistoryCookie)) != 0 ||
        (first[sizeof kHistoryCookie - 1] != '\n' && first[sizeof kHistoryCookie - 1] != '\0'))
        return notRead(path, "its first line is not _HiStOrY_V2_, as a history's is");
    HistEvent ev;
    if (::history(history, &ev, H_LOAD, path.c_str()) < 0)
        return notRead(path, "it cannot be read as a history");
    repairLines(history);
    return true;
}

bool saveHistory(History* history, const std::string& path) {
    const fs::path target(path);
    std::error_code ec;
    // The error is not looked at: if the folder is still missing, the open below fails and reports
    // it.
    fs::create_directories(target.parent_path(), ec);
    std::string partial;
    int fd = -1;
    // O_EXCL makes a name already in use fail with EEXIST, which moves on to the next number;
    // another error ends the save at once.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        partial = path + ".partial-" + std::to_string(attempt);
        fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    FILE* file = ::fdopen(fd, "w");
    if (!file) {
        ::close(fd);
        // The stream did not take over the descriptor, so it is closed by hand and the new file
        // removed.
        std::remove(partial.c_str());
        return false;
    }
    HistEvent ev;
    bool ok = ::history(history, &ev, H_SAVE_FP, file) >= 0;
    // fclose stands first so that it runs even after a failed save. It also flushes, so a full
    // disk may show up only here, before the rename.
    ok = std::fclose(file) == 0 && ok;
    // The rename replaces a link at the path, not what it points at.
    ok = ok && std::rename(partial.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(partial.c_str());
    return ok;
}

}  // namespace sim
}  // namespace tvout
