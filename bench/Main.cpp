// Runs every benchmark with repetitions and prints, after Google Benchmark's own
// table, the figures: each a ratio of medians measured in this same run, with its
// target. Machines are noisy; a ratio to a floor taken minutes apart is not.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BenchHost.h"
#include "CountingAllocator.h"
#include "host/Vector.h"

namespace {

// What printSummary needs of one benchmark. The time carries no unit, so a time ratio holds only
// when both of its sides were registered with the same unit.
struct Median {
    double realTime = 0;  // in the benchmark's time unit; every benchmark here uses µs
    std::map<std::string, double> counters;
    // Once set it stays set: a later good repetition of the same benchmark does not clear it, and
    // printSummary then judges no number from it.
    bool failed = false;
    std::string error;
};

// Keeps the median of every benchmark (or its only run) and prints as usual.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    // In colour on a terminal only: a file or a pipe gets plain text.
    CollectingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    // Google Benchmark calls this with batches of runs, which may hold single repetitions as well
    // as the mean, median and other aggregates. Only three kinds are kept: a median, the one run
    // of a benchmark without repetitions, and an error of any kind.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!single && !median && !run.error_occurred) continue;
            // function_name is the registered name without the suffixes for arguments and minimum
            // time, so a benchmark run with Arg(0) is still found as "TvoutPostSubtitle/warm".
            // Variants that differ only in their arguments would overwrite each other here, hence
            // the separate name for each registration. The entry is made before the error check,
            // so a failed benchmark is found and not taken for one left out.
            Median& m = mMedians[run.run_name.function_name];
            if (run.error_occurred) {
                m.failed = true;
                m.error = run.error_message;
                continue;
            }
            m.realTime = run.GetAdjustedRealTime();
            // For an aggregate these are the medians of each counter over the repetitions, taken
            // separately: a "ratio" here is the median of the ratios, not the ratio of two
            // medians.
            for (const auto& c : run.counters) m.counters[c.first] = c.second.value;
        }
        // The base class prints the table; without this call the runs would be collected silently.
        ConsoleReporter::ReportRuns(runs);
    }

    // Null means the benchmark never reported. The pointer leads into the map and lives as long as
    // the reporter.
    const Median* find(const std::string& name) const {
        auto it = mMedians.find(name);
        return it == mMedians.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, Median> mMedians;
};

// TimeRatio divides the measured time by the sum of its floors' times. Counter takes one value the
// benchmark worked out itself, such as the ratio set by inTurn.
enum class Kind { TimeRatio, Counter };

// A Counter row leaves floors empty and a TimeRatio row leaves counter null; printSummary reads
// each field only for its own kind. A target of 0 is a real one, as for the allocations; only a
// negative one means no judgement.
struct Figure {
    const char* what;
    Kind kind;
    const char* measured;             // benchmark name
    std::vector<const char*> floors;  // their medians add up to the denominator (TimeRatio)
    const char* counter;              // Counter: the counter's name
    double target;                    // a ratio at most this; < 0: reported only
};

// Rows print in this order, and those that begin with "the same" refer to the rows above them, so
// they must move together. The names must match the registered ones exactly, or the row prints as
// not run and counts as no miss. Every row with a target is a Counter row: the separate runs are
// there for comparison. For the long messages, 1 MB over 10 KB is 102.4 times the bytes, so a
// target of 120 allows about 17% above linear growth.
const Figure kFigures[] = {
    {"android_memset32, 1920x1080 / memset, paired",
     Kind::Counter,
     "android_memset32/paired-with-memset",
     {},
     "ratio",
     1.05},
    {"  the same, separate runs",
     Kind::TimeRatio,
     "android_memset32/1920x1080",
     {"memset/1920x1080"},
     nullptr,
     -1},
    {"warm TvoutPostSubtitle / memset of its layer",
     Kind::Counter,
     "TvoutPostSubtitle/warm-beside-clear",
     {},
     "ratio",
     1.3},
    {"warm Arabic TvoutPostSubtitle / memset of its layer",
     Kind::Counter,
     "TvoutPostSubtitle/warm-arabic-beside-clear",
     {},
     "ratio",
     1.3},
    {"warm Japanese TvoutPostSubtitle / memset of its layer",
     Kind::Counter,
     "TvoutPostSubtitle/warm-japanese-beside-clear",
     {},
     "ratio",
     1.3},
    {"  the same three, separate runs: English",
     Kind::TimeRatio,
     "TvoutPostSubtitle/warm",
     {"memset/subtitle-layer"},
     nullptr,
     -1},
    {"    Arabic",
     Kind::TimeRatio,
     "TvoutPostSubtitle/warm-arabic",
     {"memset/subtitle-layer"},
     nullptr,
     -1},
    {"    Japanese",
     Kind::TimeRatio,
     "TvoutPostSubtitle/warm-japanese",
     {"memset/subtitle-layer"},
     nullptr,
     -1},
    {"  the same, paired, clears on buffers of their own",
     Kind::Counter,
     "TvoutPostSubtitle/warm-paired-with-clear",
     {},
     "ratio",
     -1},
    {"warm TvoutPostSubtitle, two emoji a line / memset",
     Kind::Counter,
     "TvoutPostSubtitle/warm-emoji-beside-clear",
     {},
     "ratio",
     1.3},
    {"  the same, separate runs",
     Kind::TimeRatio,
     "TvoutPostSubtitle/warm-emoji",
     {"memset/subtitle-layer"},
     nullptr,
     -1},
    {"cold emoji (first use, scaled from the strike) / warm",
     Kind::TimeRatio,
     "TvoutPostSubtitle/one-emoji-cold",
     {"TvoutPostSubtitle/one-emoji-warm"},
     nullptr,
     -1},
    {"blank TvoutPostSubtitle (the frame alone) / memset",
     Kind::TimeRatio,
     "TvoutPostSubtitle/blank",
     {"memset/subtitle-layer"},
     nullptr,
     -1},
    {"cold TvoutPostSubtitle / warm",
     Kind::TimeRatio,
     "TvoutPostSubtitle/cold",
     {"TvoutPostSubtitle/warm"},
     nullptr,
     -1},
    {"warm TvoutPostSuspend / memset of its layer",
     Kind::Counter,
     "TvoutPostSuspend/warm-beside-clear",
     {},
     "ratio",
     1.5},
    {"  the same, separate runs",
     Kind::TimeRatio,
     "TvoutPostSuspend/warm",
     {"memset/suspend-layer"},
     nullptr,
     -1},
    {"  the same, paired, clears on buffers of their own",
     Kind::Counter,
     "TvoutPostSuspend/warm-paired-with-clear",
     {},
     "ratio",
     -1},
    {"blank TvoutPostSuspend (the frame alone) / memset",
     Kind::TimeRatio,
     "TvoutPostSuspend/blank",
     {"memset/suspend-layer"},
     nullptr,
     -1},
    {"allocations per warm TvoutPostSubtitle",
     Kind::Counter,
     "TvoutPostSubtitle/warm",
     {},
     "allocs_per_call",
     0},
    {"allocations per warm Arabic TvoutPostSubtitle",
     Kind::Counter,
     "TvoutPostSubtitle/warm-arabic",
     {},
     "allocs_per_call",
     0},
    {"allocations per warm Japanese TvoutPostSubtitle",
     Kind::Counter,
     "TvoutPostSubtitle/warm-japanese",
     {},
     "allocs_per_call",
     0},
    {"allocations per warm emoji TvoutPostSubtitle",
     Kind::Counter,
     "TvoutPostSubtitle/warm-emoji",
     {},
     "allocs_per_call",
     0},
    {"allocations per warm TvoutPostSuspend",
     Kind::Counter,
     "TvoutPostSuspend/warm",
     {},
     "allocs_per_call",
     0},
    {"TvoutPostSuspend 1 MB / 10 KB",
     Kind::Counter,
     "TvoutPostSuspend/1MB-beside-10KB",
     {},
     "ratio",
     120},
    {"  the same, separate runs",
     Kind::TimeRatio,
     "TvoutPostSuspend/1MB",
     {"TvoutPostSuspend/10KB"},
     nullptr,
     -1},
    {"Arabic TvoutPostSuspend 1 MB / 10 KB",
     Kind::Counter,
     "TvoutPostSuspend/1MB-beside-10KB-arabic",
     {},
     "ratio",
     120},
    {"  the same, separate runs",
     Kind::TimeRatio,
     "TvoutPostSuspend/1MB-arabic",
     {"TvoutPostSuspend/10KB-arabic"},
     nullptr,
     -1},
    {"full TvoutPostVideoHide / (memset32 + libpng decode)",
     Kind::Counter,
     "TvoutPostVideoHide/full-beside-floor",
     {},
     "ratio",
     1.5},
    {"  the same, separate runs",
     Kind::TimeRatio,
     "TvoutPostVideoHide/full",
     {"floor/memset32+libpng"},
     nullptr,
     -1},
};

// Prints the summary; returns how many targets were missed or failed to run.
int printSummary(const CollectingReporter& reporter, bool counting) {
    int missed = 0;
    std::printf("\n%-54s %14s %14s %10s %8s  %s\n", "figure", "measured", "floor", "ratio",
                "target", "result");
    for (const Figure& f : kFigures) {
        const Median* m = reporter.find(f.measured);
        bool run = m != nullptr;
        for (const char* name : f.floors) run = run && reporter.find(name) != nullptr;
        if (!run) {  // left out by --benchmark_filter: nothing to judge
            std::printf("%-54s not run\n", f.what);
            continue;
        }
        std::string problem;
        if (m->failed) problem = "failed: " + m->error;
        double denominator = 0;
        // A failed floor adds nothing to the sum, but it sets problem, so the incomplete
        // denominator is never used for a ratio.
        for (const char* name : f.floors) {
            const Median* floor = reporter.find(name);
            if (floor->failed)
                problem = std::string("floor failed: ") + name;
            else
                denominator += floor->realTime;
        }
        // Without a working count the counter would read 0 and meet its target of 0 by default.
        // The test of the kind comes before strcmp because counter is null in TimeRatio rows.
        if (problem.empty() && f.kind == Kind::Counter && !counting &&
            std::strcmp(f.counter, "allocs_per_call") == 0)
            problem = "void: the counting allocator was not in effect";
        // Guards the at() below, which throws on a name that is not there.
        if (problem.empty() && f.kind == Kind::Counter && !m->counters.count(f.counter))
            problem = std::string("no counter ") + f.counter;
        if (!problem.empty()) {
            std::printf("%-54s %s\n", f.what, problem.c_str());
            // A judged figure that could not be measured counts as missed, unlike one that was
            // filtered out.
            if (f.target >= 0) ++missed;
            continue;
        }

        if (f.kind == Kind::Counter) {
            const double value = m->counters.at(f.counter);
            const bool met = value <= f.target;
            char target[16] = "reported";
            if (f.target >= 0) std::snprintf(target, sizeof target, "<= %g", f.target);
            // The value fills both the measured and the ratio column, as a counter has no floor of
            // its own to show.
            std::printf("%-54s %14.3f %14s %10.3f %8s  %s\n", f.what, value, "-", value, target,
                        f.target < 0 ? "-" : (met ? "met" : "MISSED"));
            if (f.target >= 0 && !met) ++missed;
            continue;
        }
        // A zero denominator gives infinity, which no target admits.
        const double ratio = denominator > 0 ? m->realTime / denominator : INFINITY;
        char target[16] = "reported";
        if (f.target >= 0) std::snprintf(target, sizeof target, "<= %g", f.target);
        const char* result = f.target < 0 ? "-" : (ratio <= f.target ? "met" : "MISSED");
        std::printf("%-54s %11.1f us %11.1f us %10.3f %8s  %s\n", f.what, m->realTime, denominator,
                    ratio, target, result);
        // Written as a negation so that a NaN, for which every comparison is false, counts as
        // missed, in step with the result printed above.
        if (f.target >= 0 && !(ratio <= f.target)) ++missed;
    }
    std::printf("(medians of the repetitions of this run; times per call)\n");
    return missed;
}

// The name must match one in blitPaths() exactly, case included. On false nothing has been
// switched, and main stops.
bool useBlitSet(const char* name) {
    for (tvout::host::VectorPath path : tvout::host::blitPaths()) {
        if (std::strcmp(name, tvout::host::vectorPathName(path)) != 0) continue;
        tvout::host::useBlitPath(path);
        std::printf("tvout-bench: the blitter runs the %s set\n", name);
        return true;
    }
    std::fprintf(stderr, "tvout-bench: no kernel set %s on this processor\n", name);
    return false;
}

}  // namespace

// Returns 2 for an unusable command line and 0 once the benchmarks have run, however many targets
// were missed; the count is in the last line printed.
int main(int argc, char** argv) {
    // Defaults first, so that flags given on the command line override them.
    std::vector<char*> args;
    args.push_back(argv[0]);
    // These are arrays because Initialize takes char pointers that are not const. Of 15 sorted
    // repetitions the median is the eighth, a value really measured.
    static char repetitions[] = "--benchmark_repetitions=15";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    // Repetitions of the measured and of its floor take turns, so that a slow
    // spell of the machine falls on both rather than on one of them.
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    args.push_back(repetitions);
    args.push_back(aggregates);
    args.push_back(interleaving);
    // --blit=NAME runs the glyph blitter's kernel set of that name (portable, SSE2,
    // AVX2, AVX512, NEON) instead of the widest the processor has.
    const char* blit = nullptr;
    // --blit= is kept out of args, since ReportUnrecognizedArguments would reject it. If it is
    // given more than once, the last one counts.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--blit=", 7) == 0)
            blit = argv[i] + 7;
        else
            args.push_back(argv[i]);
    }
    if (blit && !useBlitSet(blit)) return 2;
    // Counted before the closing null is added, as argc leaves out argv's. Initialize removes the
    // flags it knows and lowers count, so whatever remains beyond the program name is reported as
    // unrecognized.
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

    // A failed probe does not stop the run: the timings still stand, and printSummary voids only
    // the allocation figures.
    const bool counting = tvout::bench::allocationCountingWorks();
    if (!counting) std::fprintf(stderr, "tvout-bench: the counting allocator is not in effect\n");
    // Must come before the benchmarks run, as they create their layers on this host.
    tvout::bench::setUpHost();

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const int missed = printSummary(reporter, counting);
    std::printf("%d target(s) missed\n", missed);
    return 0;
}
