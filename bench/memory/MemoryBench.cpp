// The memory rows of `make bench`: peak resident memory, the glyph cache's high
// mark and the time of long runs, each run in a process of its own so that its
// peak is its own (wait4's ru_maxrss). Two ways in: the library driven directly
// (the high mark and every post's time can be read there), and tvout-sim driven by
// a script of the same statements (what a user of the simulator sees, with and
// without --report).
//
//   tvout-bench-memory TVOUT-SIM [--no-report-row]
//   tvout-bench-memory --child ROW      (one row's run, its figures as "key value")
//   tvout-bench-memory --script ROW FILE  (the script of a row's tvout-sim run)
//   TVOUT_BENCH_GLYPH_BUDGET=MIB: the library rows at another glyph cache budget

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TvoutInterface.h"
#include "host/Host.h"
#include "host/Text.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each run may take this much address space: a run that would take the machine
// fails instead (its row says so).
const rlim_t kChildAddressSpace = rlim_t(3) << 30;

// A fixed generator, so that every run of the bench draws the same texts.
struct Random {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 11);
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

void appendUtf8(std::string* out, uint32_t c) {
    if (c < 0x80) {
        *out += static_cast<char>(c);
    } else if (c < 0x800) {
        *out += static_cast<char>(0xC0 | (c >> 6));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out += static_cast<char>(0xE0 | (c >> 12));
        *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Kanji as a film's dialogue uses them: a few hundred carry most of the text and a
// long tail turns up now and then. Drawn from 6,000 characters of the unified
// block, by Zipf's law (the n-th most common one n times rarer than the first).
class Kanji {
public:
    Kanji() {
        double total = 0;
        for (uint32_t i = 0; i < kPool; ++i) mCumulative.push_back(total += 1.0 / (i + 1));
    }
    uint32_t draw(Random& r) const {
        const double at = (r.next() / 4294967296.0) * mCumulative.back();
        size_t i = static_cast<size_t>(
            std::lower_bound(mCumulative.begin(), mCumulative.end(), at) - mCumulative.begin());
        i = std::min<size_t>(i, kPool - 1);
        // Spread over the block, so that neighbours in rank are not neighbours in it.
        return 0x4E00 + static_cast<uint32_t>((i * 7919) % 20900);
    }

private:
    static const uint32_t kPool = 6000;
    std::vector<double> mCumulative;
};

const char* const kLatinWords[] = {"the",   "night", "train", "leaves", "at",    "nine",
                                   "we",    "never", "knew",  "what",   "she",   "said",
                                   "under", "cold",  "river", "light",  "again", "tomorrow"};

// One subtitle of two lines in the given script (0 Latin, 1 Arabic, 2 Japanese,
// 3 Hindi), distinct from the others by its words and a number.
std::string subtitle(int script, uint32_t serial, Random& r, const Kanji& kanji) {
    std::string out;
    for (int line = 0; line < 2; ++line) {
        if (line) out += '\n';
        switch (script) {
            case 0:
                for (int w = 0; w < 6; ++w) {
                    out += kLatinWords[r.below(sizeof kLatinWords / sizeof kLatinWords[0])];
                    out += ' ';
                }
                out += std::to_string(serial);
                break;
            case 1:  // letters of the basic Arabic block, joined into words
                for (int w = 0; w < 5; ++w) {
                    for (int k = 3 + int(r.below(4)); k > 0; --k)
                        appendUtf8(&out, 0x0627 + r.below(0x064A - 0x0627 + 1));
                    out += ' ';
                }
                out += std::to_string(serial);
                break;
            case 2:  // kana with kanji among them, no spaces
                for (int k = 0; k < 16; ++k)
                    appendUtf8(&out, k % 2 ? 0x3041 + r.below(0x3093 - 0x3041 + 1) : kanji.draw(r));
                out += std::to_string(serial);
                break;
            default:  // consonants with vowel signs, now and then a conjunct
                for (int w = 0; w < 5; ++w) {
                    for (int k = 2 + int(r.below(3)); k > 0; --k) {
                        appendUtf8(&out, 0x0915 + r.below(0x0939 - 0x0915 + 1));
                        if (r.below(5) == 0) {
                            appendUtf8(&out, 0x094D);
                            appendUtf8(&out, 0x0915 + r.below(0x0939 - 0x0915 + 1));
                        }
                        if (r.below(2)) appendUtf8(&out, 0x093E + r.below(0x094C - 0x093E + 1));
                    }
                    out += ' ';
                }
                out += std::to_string(serial);
                break;
        }
    }
    return out;
}

// What a run does, one statement of the simulator each.
struct Statement {
    enum Kind { Post, SubtitleStatus, SuspendStatus, Suspend, Resolution } kind;
    std::string text;
    int value = 0;
};

// The runs make their statements one at a time, so that a long run's memory is the
// platform's and not a list of what it is about to do.
using Use = std::function<void(const Statement&)>;

void subtitles(size_t count, bool mixed, const Use& use) {
    Random r;
    Kanji kanji;
    use({Statement::Resolution, "", 1080});
    use({Statement::SubtitleStatus, "", 1});
    for (size_t i = 0; i < count; ++i)
        use({Statement::Post, subtitle(mixed ? int(i % 4) : 0, static_cast<uint32_t>(i), r, kanji),
             20});
}

// Posts (Latin, or of the four scripts in turn), a suspend cycle (on, a message,
// off) every 40 steps and a change of resolution (subtitles off, 720 or 1080, on)
// every 100: the layers go and come back at other sizes all through the run.
void mixedStatements(size_t count, bool scripts, const Use& use) {
    Random r;
    Kanji kanji;
    size_t made = 0;
    auto put = [&](const Statement& s) {
        if (made++ < count) use(s);
    };
    put({Statement::Resolution, "", 1080});
    put({Statement::SubtitleStatus, "", 1});
    int resolution = 1080;
    uint32_t serial = 0;
    // `put` counts what it made: the loop ends when it has made `count`.
    for (size_t step = 1;; ++step) {
        if (made >= count) break;
        if (step % 100 == 0) {
            resolution = resolution == 1080 ? 720 : 1080;
            put({Statement::SubtitleStatus, "", 0});
            put({Statement::Resolution, "", resolution});
            put({Statement::SubtitleStatus, "", 1});
        } else if (step % 40 == 0) {
            put({Statement::SuspendStatus, "", 1});
            put({Statement::Suspend, "Please wait " + std::to_string(serial), 0});
            put({Statement::SuspendStatus, "", 0});
        } else {
            put({Statement::Post, subtitle(scripts ? int(serial % 4) : 0, serial, r, kanji), 20});
            ++serial;
        }
    }
}

// 2,000 distinct kanji, 20 to a subtitle, at the size a 1080 subtitle of step 20
// draws (80 pixels): what the glyph cache's default budget is measured against.
void kanjiSubtitles(const Use& use) {
    use({Statement::Resolution, "", 1080});
    use({Statement::SubtitleStatus, "", 1});
    for (uint32_t post = 0; post < 100; ++post) {
        std::string text;
        for (uint32_t k = 0; k < 20; ++k)
            appendUtf8(&text, 0x4E00 + ((post * 20 + k) * 7919) % 20900);
        use({Statement::Post, text, 20});
    }
}

bool workload(const std::string& row, const Use& use) {
    if (row == "kanji")
        kanjiSubtitles(use);
    else if (row == "one")
        subtitles(1, false, use);
    else if (row == "mixed-subtitles")
        subtitles(10000, true, use);
    else if (row == "mixed-statements")
        mixedStatements(100000, false, use);
    else if (row == "mixed-statements-scripts")
        mixedStatements(100000, true, use);
    else if (row == "host-posts")
        subtitles(100000, false, use);
    else
        return false;
    return true;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out + "\"";
}

void writeScript(const std::string& row, const std::string& path) {
    std::ofstream out(path);
    workload(row, [&out](const Statement& s) {
        switch (s.kind) {
            case Statement::Post:
                out << "TvoutPostSubtitle " << quoted(s.text) << ' ' << s.value << '\n';
                break;
            case Statement::SubtitleStatus:
                out << "TvoutSetSubtitleStatus " << (s.value ? "true" : "false") << '\n';
                break;
            case Statement::SuspendStatus:
                out << "TvoutSetSuspendStatus " << (s.value ? "true" : "false") << '\n';
                break;
            case Statement::Suspend:
                out << "TvoutPostSuspend " << quoted(s.text) << '\n';
                break;
            case Statement::Resolution:
                out << "TvoutSetResolution " << s.value << '\n';
                break;
        }
    });
}

// Resident memory now, from the kernel's count of this process's pages.
double residentMiB() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return resident * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size())))];
}

// One row's run, in this process. Prints its figures as "key value" lines. The
// rows named host-* keep the journal as a host program does (on, by default);
// the others turn it off as the simulator does. Every tenth post is posted again
// at once: that second post is warm (all its glyphs are in the cache).
int runChild(const std::string& row) {
    if (!workload(row, [](const Statement&) {})) return 2;
    namespace host = tvout::host;
    std::string sandbox = (fs::temp_directory_path() / "tvout-bench-memory-XXXXXX").string();
    if (!mkdtemp(&sandbox[0])) return 2;
    fs::create_directories(sandbox + "/data/log");
    host::setSandboxRoot(sandbox);
    host::setVirtualClock(true);
    host::setLogToStderr(false);
    const bool hostProgram = row.compare(0, 5, "host-") == 0;
    if (!hostProgram) host::journal().setEnabled(false);
    // Every glyph kept: the row measures what they take. The other rows run at the
    // default budget, or at TVOUT_BENCH_GLYPH_BUDGET MiB, to see what another costs.
    if (row == "kanji")
        host::setGlyphCacheBudget(SIZE_MAX);
    else if (const char* budget = std::getenv("TVOUT_BENCH_GLYPH_BUDGET"))
        host::setGlyphCacheBudget(static_cast<size_t>(std::atof(budget) * (1 << 20)));

    std::vector<double> cold, warm, coldAfterFull, hitsAfterFull;
    // Posts with cold glyphs of their own, before the cache let any go and after:
    // what letting glyphs go adds to a post is the difference.
    std::vector<double> ownColdBefore, ownColdAfter;
    double ownColdGlyphsBefore = 0, ownColdGlyphsAfter = 0;
    double coldGlyphs = 0;
    size_t highMark = 0, lastBytes = 0, posts = 0;
    uint64_t mostEvicted = 0;  // glyphs let go by one post
    bool full = false;
    double rssAt1000 = 0;
    const Clock::time_point start = Clock::now();
    {
        android::TvoutInterface tvout;
        workload(row, [&](const Statement& s) {
            switch (s.kind) {
                case Statement::Post: {
                    const uint64_t rasterised = host::glyphsRasterised();
                    const uint64_t evicted = host::glyphsEvicted();
                    const Clock::time_point t0 = Clock::now();
                    tvout.TvoutPostSubtitle(s.text.c_str(), s.value);
                    const Clock::time_point t1 = Clock::now();
                    const uint64_t own = host::glyphsRasterised() - rasterised;
                    const uint64_t letGo = host::glyphsEvicted() - evicted;
                    const double us = std::chrono::duration<double, std::micro>(t1 - t0).count();
                    // The cache has let glyphs go: from here on it is full.
                    const size_t bytes = host::glyphCacheBytes();
                    if (bytes < lastBytes || letGo > 0) full = true;
                    lastBytes = bytes;
                    highMark = std::max(highMark, bytes);
                    cold.push_back(us);
                    if (own > 0) {
                        (full ? ownColdAfter : ownColdBefore).push_back(us);
                        (full ? ownColdGlyphsAfter : ownColdGlyphsBefore) += double(own);
                    }
                    if (full) {
                        coldAfterFull.push_back(us);
                        if (own == 0) hitsAfterFull.push_back(us);
                        mostEvicted = std::max(mostEvicted, letGo);
                        coldGlyphs += double(own);
                    }
                    if (++posts % 10 == 0) {
                        const Clock::time_point t2 = Clock::now();
                        tvout.TvoutPostSubtitle(s.text.c_str(), s.value);
                        warm.push_back(
                            std::chrono::duration<double, std::micro>(Clock::now() - t2).count());
                    }
                    if (posts == 1000) rssAt1000 = residentMiB();
                    break;
                }
                case Statement::SubtitleStatus:
                    tvout.TvoutSetSubtitleStatus(s.value != 0);
                    break;
                case Statement::SuspendStatus:
                    tvout.TvoutSetSuspendStatus(s.value != 0);
                    break;
                case Statement::Suspend:
                    tvout.TvoutPostSuspend(s.text.c_str());
                    break;
                case Statement::Resolution:
                    tvout.TvoutSetResolution(s.value);
                    break;
            }
        });
        std::printf("rss_end %.1f\n", residentMiB());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("seconds %.2f\n", seconds);
    std::printf("posts %zu\n", posts);
    std::printf("high_mark_mib %.1f\n", highMark / double(1 << 20));
    std::printf("rss_at_1000 %.1f\n", rssAt1000);
    std::printf("post_p50_us %.0f\npost_p99_us %.0f\n", percentile(cold, 0.5),
                percentile(cold, 0.99));
    std::printf("warm_p50_us %.0f\nwarm_p99_us %.0f\n", percentile(warm, 0.5),
                percentile(warm, 0.99));
    std::printf("full_posts %zu\nfull_p50_us %.0f\nfull_p99_us %.0f\n", coldAfterFull.size(),
                percentile(coldAfterFull, 0.5), percentile(coldAfterFull, 0.99));
    std::printf("full_cold_glyphs %.2f\n",
                coldAfterFull.empty() ? 0.0 : coldGlyphs / double(coldAfterFull.size()));
    std::printf("full_hit_posts %zu\nfull_hit_p50_us %.0f\nfull_hit_p99_us %.0f\n",
                hitsAfterFull.size(), percentile(hitsAfterFull, 0.5),
                percentile(hitsAfterFull, 0.99));
    auto each = [](double glyphs, size_t n) { return n ? glyphs / double(n) : 0.0; };
    std::printf(
        "own_cold_before_posts %zu\nown_cold_before_glyphs %.2f\n"
        "own_cold_before_p50_us %.0f\nown_cold_before_p99_us %.0f\n",
        ownColdBefore.size(), each(ownColdGlyphsBefore, ownColdBefore.size()),
        percentile(ownColdBefore, 0.5), percentile(ownColdBefore, 0.99));
    std::printf(
        "own_cold_after_posts %zu\nown_cold_after_glyphs %.2f\n"
        "own_cold_after_p50_us %.0f\nown_cold_after_p99_us %.0f\n",
        ownColdAfter.size(), each(ownColdGlyphsAfter, ownColdAfter.size()),
        percentile(ownColdAfter, 0.5), percentile(ownColdAfter, 0.99));
    std::printf("full_most_evicted %llu\n", static_cast<unsigned long long>(mostEvicted));
    std::error_code ec;
    fs::remove_all(sandbox, ec);
    return 0;
}

struct Run {
    bool ok = false;
    double peakMiB = 0;
    double seconds = 0;
    std::map<std::string, double> figures;
};

// Runs argv in a child of its own, its standard output read for figures (or
// dropped), and takes its peak resident memory from wait4.
Run spawn(const std::vector<std::string>& argv, bool readFigures, const std::string& cwd = "") {
    Run run;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return run;
    const Clock::time_point start = Clock::now();
    pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        struct rlimit limit = {kChildAddressSpace, kChildAddressSpace};
        setrlimit(RLIMIT_AS, &limit);
        int out = readFigures ? pipeFds[1] : open("/dev/null", O_WRONLY);
        dup2(out, STDOUT_FILENO);
        close(pipeFds[0]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakMiB = usage.ru_maxrss / 1024.0;
    char key[64];
    double value;
    for (const char* p = text.c_str(); std::sscanf(p, "%63s %lf", key, &value) == 2;) {
        run.figures[key] = value;
        p = std::strchr(p, '\n');
        if (!p) break;
        ++p;
    }
    return run;
}

std::string self() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    path[n] = 0;
    return path;
}

void printSim(const char* what, const Run& run) {
    if (!run.ok)
        std::printf("  %-44s failed (peak %.1f MiB)\n", what, run.peakMiB);
    else
        std::printf("  %-44s peak %6.1f MiB  %7.2f s\n", what, run.peakMiB, run.seconds);
}

void printLibrary(const char* what, const Run& run) {
    if (!run.ok) {
        std::printf("  %-44s failed (peak %.1f MiB)\n", what, run.peakMiB);
        return;
    }
    auto f = [&](const char* key) { return run.figures.count(key) ? run.figures.at(key) : 0.0; };
    std::printf("  %-44s peak %6.1f MiB  %7.2f s  glyph cache high mark %.1f MiB\n", what,
                run.peakMiB, f("seconds"), f("high_mark_mib"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return runChild(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--script") == 0) {
        if (!workload(argv[2], [](const Statement&) {})) return 2;
        writeScript(argv[2], argv[3]);
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: tvout-bench-memory TVOUT-SIM [--no-report-row]\n");
        return 2;
    }
    const std::string sim = fs::absolute(argv[1]).string();
    const bool reportRow = !(argc > 2 && std::strcmp(argv[2], "--no-report-row") == 0);
    const std::string me = self();
    std::string dir = (fs::temp_directory_path() / "tvout-bench-memory-XXXXXX").string();
    if (!mkdtemp(&dir[0])) return 1;

    std::printf("Memory (peak resident memory of each run in a process of its own)\n");
    const Run kanji = spawn({me, "--child", "kanji"}, true);
    std::printf(
        "glyph cache: 2,000 distinct kanji at 80 px take %.1f MiB "
        "(the library rows' budget: %.1f MiB)\n",
        kanji.ok ? kanji.figures.at("high_mark_mib") : 0.0,
        std::getenv("TVOUT_BENCH_GLYPH_BUDGET")
            ? std::atof(std::getenv("TVOUT_BENCH_GLYPH_BUDGET"))
            : tvout::host::glyphCacheBudget() / double(1 << 20));
    std::printf("the library driven directly:\n");
    const Run one = spawn({me, "--child", "one"}, true);
    printLibrary("one subtitle", one);
    const Run mixedSubs = spawn({me, "--child", "mixed-subtitles"}, true);
    printLibrary("10,000 mixed-script subtitles", mixedSubs);
    const Run mixed = spawn({me, "--child", "mixed-statements"}, true);
    printLibrary("100,000 mixed statements", mixed);
    const Run mixedScripts = spawn({me, "--child", "mixed-statements-scripts"}, true);
    printLibrary("  the same, posts of the four scripts", mixedScripts);

    std::printf("tvout-sim, a script of the same statements:\n");
    const struct {
        const char* what;
        const char* row;
        bool report;
    } kSimRows[] = {
        {"one subtitle", "one", false},
        {"10,000 mixed-script subtitles", "mixed-subtitles", false},
        {"100,000 mixed statements", "mixed-statements", false},
        {"  the same, posts of the four scripts", "mixed-statements-scripts", false},
        {"100,000 mixed statements, --report", "mixed-statements", true},
    };
    for (const auto& row : kSimRows) {
        if (row.report && !reportRow) continue;
        const std::string script = dir + "/" + row.row + ".tvout";
        if (!fs::exists(script)) writeScript(row.row, script);
        std::vector<std::string> args = {sim};
        if (row.report) {
            // Both name folders under the run's own, where the child starts.
            args.insert(args.end(), {"--out", "out", "--report", "report"});
        }
        args.push_back(script);
        printSim(row.what, spawn(args, false, dir));
    }

    std::printf("post times on the 10,000 mixed-script subtitles (library):\n");
    auto f = [&](const char* key) {
        return mixedSubs.figures.count(key) ? mixedSubs.figures.at(key) : 0.0;
    };
    std::printf("  a post: median %.0f us, 99th percentile %.0f us\n", f("post_p50_us"),
                f("post_p99_us"));
    std::printf("  a warm post (the same text again): median %.0f us, 99th percentile %.0f us\n",
                f("warm_p50_us"), f("warm_p99_us"));
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    if (f("full_posts") > 0) {
        std::printf(
            "  after the cache was first full (%.0f posts, %.2f cold glyphs each):\n"
            "    median %.0f us, 99th percentile %.0f us: %.2f x a warm median, %.2f x a "
            "warm 99th percentile (target 1.5)\n",
            f("full_posts"), f("full_cold_glyphs"), f("full_p50_us"), f("full_p99_us"),
            ratio(f("full_p99_us"), f("warm_p50_us")), ratio(f("full_p99_us"), f("warm_p99_us")));
        std::printf(
            "    the %.0f of them with no cold glyph: median %.0f us, 99th percentile "
            "%.0f us: %.2f x a warm 99th percentile\n",
            f("full_hit_posts"), f("full_hit_p50_us"), f("full_hit_p99_us"),
            ratio(f("full_hit_p99_us"), f("warm_p99_us")));
        std::printf(
            "    posts with cold glyphs of their own, before the cache let any go: %.0f, %.2f "
            "cold glyphs each, median %.0f us, 99th percentile %.0f us\n"
            "    and after: %.0f, %.2f cold glyphs each, median %.0f us, 99th percentile %.0f us;"
            " the most glyphs one post let go: %.0f\n",
            f("own_cold_before_posts"), f("own_cold_before_glyphs"), f("own_cold_before_p50_us"),
            f("own_cold_before_p99_us"), f("own_cold_after_posts"), f("own_cold_after_glyphs"),
            f("own_cold_after_p50_us"), f("own_cold_after_p99_us"), f("full_most_evicted"));
    } else
        std::printf("  the cache was never full\n");

    std::printf("a host program, journal as it comes (100,000 subtitles):\n");
    const Run posts = spawn({me, "--child", "host-posts"}, true);
    if (posts.ok)
        std::printf(
            "  resident %.1f MiB after 1,000 posts, %.1f MiB after 100,000; peak %.1f MiB"
            "  %.2f s\n",
            posts.figures.at("rss_at_1000"), posts.figures.at("rss_end"), posts.peakMiB,
            posts.figures.at("seconds"));
    else
        std::printf("  failed (peak %.1f MiB)\n", posts.peakMiB);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
