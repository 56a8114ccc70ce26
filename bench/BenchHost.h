#pragma once

// The world every benchmark runs in: the host platform set up once, with a
// sandbox for device paths, the virtual clock, no log output and the journal off
// (it allocates, and the platform is measured without it), on a 1080 TV.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "TvoutInterface.h"

namespace tvout {
namespace bench {

void setUpHost();
// The host path of a device path inside the sandbox.
std::string sandboxPath(const std::string& devicePath);

// The buffers an overlay or hide layer hands out in turn (the composer's queue
// has two): the floors clear the same memory the operation clears.
struct LayerBuffers {
    std::vector<void*> bits;
    size_t bytes = 0;
    uint32_t width = 0, height = 0, stride = 0;
};
LayerBuffers overlayBuffers(android::TvoutInterface& tvout);  // calls post() to see them
LayerBuffers hideBuffers(android::TvoutInterface& tvout);

// Times `firstCount` calls of `first` and then `secondCount` calls of `second`, in
// turn on every iteration, and sets the counters first_us and second_us (per call)
// and ratio (a second call's time over a first's): a slow spell of a busy machine
// falls on both sides, where two benchmarks run apart may catch it on one only.
// Each call returns false where it failed, which stops the benchmark.
template <typename First, typename Second>
void inTurn(benchmark::State& state, int firstCount, First&& first, int secondCount,
            Second&& second) {
    using Clock = std::chrono::steady_clock;
    Clock::duration firstTime{}, secondTime{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (int k = 0; k < firstCount; ++k) {
            if (!first()) {
                state.SkipWithError("the first side failed");
                return;
            }
        }
        const Clock::time_point middle = Clock::now();
        for (int k = 0; k < secondCount; ++k) {
            if (!second()) {
                state.SkipWithError("the second side failed");
                return;
            }
        }
        const Clock::time_point end = Clock::now();
        firstTime += middle - start;
        secondTime += end - middle;
    }
    const double iterations = double(state.iterations());
    const double firstUs =
        std::chrono::duration<double, std::micro>(firstTime).count() / (iterations * firstCount);
    const double secondUs =
        std::chrono::duration<double, std::micro>(secondTime).count() / (iterations * secondCount);
    state.counters["first_us"] = firstUs;
    state.counters["second_us"] = secondUs;
    state.counters["ratio"] = firstUs > 0 ? secondUs / firstUs : 0;
}

// The words texts are made of: English, Arabic (right to left, joined), or Japanese
// (kana and kanji, no spaces between words).
enum class Script { kLatin, kArabic, kJapanese };

// `count` different two-line texts of ordinary words; the same glyphs throughout.
std::vector<std::string> twoLineTexts(size_t count, size_t wordsPerLine,
                                      Script script = Script::kLatin);
// A message of `bytes` bytes of words and spaces, no newline, cut at a character.
std::string longMessage(size_t bytes, Script script = Script::kLatin);

}  // namespace bench
}  // namespace tvout
