// android_memset32 against the C library's memset over the same 1920 by 1080
// buffer: the fill is one pass over 8 MB, and memset is as fast as one goes.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>

#include "cutils/memory.h"

namespace {

const size_t kPixels = 1920 * 1080;
const size_t kBytes = kPixels * 4;

uint32_t* buffer() {
    static std::unique_ptr<uint32_t[]> pixels(new uint32_t[kPixels]());
    return pixels.get();
}

void BM_Memset(benchmark::State& state) {
    uint32_t* pixels = buffer();
    for (auto _ : state) {
        std::memset(pixels, 0, kBytes);
        benchmark::DoNotOptimize(pixels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

// Opaque black, the hide layer's colour: its bytes differ, so no byte fill can do it.
void BM_AndroidMemset32(benchmark::State& state) {
    uint32_t* pixels = buffer();
    // A fast fill that fills the wrong words would be no figure at all.
    android_memset32(pixels, 0xFF000000u, kBytes);
    for (size_t i = 0; i < kPixels; ++i) {
        if (pixels[i] != 0xFF000000u) {
            state.SkipWithError("android_memset32 left a word unfilled");
            return;
        }
    }
    for (auto _ : state) {
        android_memset32(pixels, 0xFF000000u, kBytes);
        benchmark::DoNotOptimize(pixels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

// Both fills in turn on every iteration, each timed on its own: a slow spell of
// the machine falls on both, so the ratio of their sums holds where two separate
// runs drift apart.
void BM_PairedFills(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    uint32_t* pixels = buffer();
    Clock::duration memsetTime{}, memset32Time{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        std::memset(pixels, 0, kBytes);
        benchmark::ClobberMemory();
        const Clock::time_point middle = Clock::now();
        android_memset32(pixels, 0xFF000000u, kBytes);
        benchmark::ClobberMemory();
        const Clock::time_point end = Clock::now();
        memsetTime += middle - start;
        memset32Time += end - middle;
    }
    const double iterations = double(state.iterations());
    state.counters["memset_us"] =
        std::chrono::duration<double, std::micro>(memsetTime).count() / iterations;
    state.counters["memset32_us"] =
        std::chrono::duration<double, std::micro>(memset32Time).count() / iterations;
    state.counters["ratio"] = double(memset32Time.count()) / double(memsetTime.count());
}

}  // namespace

BENCHMARK(BM_PairedFills)
    ->Name("android_memset32/paired-with-memset")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
BENCHMARK(BM_Memset)->Name("memset/1920x1080")->Unit(benchmark::kMicrosecond)->MinTime(0.1);
BENCHMARK(BM_AndroidMemset32)
    ->Name("android_memset32/1920x1080")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
