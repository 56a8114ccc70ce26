// The subtitle and suspend layers: a warm post against one clear of the layer's
// buffer, a cold post against a warm one, the allocations of a warm post, and the
// suspend message's growth from 10 KB to 1 MB.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchHost.h"
#include "CountingAllocator.h"
#include "TvoutInterface.h"
#include "TvoutPeer.h"
#include "host/Compositor.h"
#include "host/Image.h"
#include "host/Text.h"
#include "ui/PixelFormat.h"

namespace {

using tvout::bench::LayerBuffers;
using tvout::bench::Script;

const int kSubtitleStep = 20;  // text size 80 on a 1080 TV
const size_t kTexts = 64;
const int kAllocationCalls = 64;

// Allocations per call of `post(i)`, counted over calls made outside the timed loop.
template <typename Post>
double allocationsPerCall(Post&& post) {
    const uint64_t before = tvout::bench::allocationCount();
    for (int i = 0; i < kAllocationCalls; ++i) post(i);
    return double(tvout::bench::allocationCount() - before) / kAllocationCalls;
}

// One clear of the layer's buffer per iteration, alternating between the two
// buffers the layer hands out, as the posts do.
void clearLayerBuffers(benchmark::State& state, const LayerBuffers& buffers) {
    if (buffers.bits.empty()) {
        state.SkipWithError("the layer handed out no buffer");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        void* bits = buffers.bits[i++ % buffers.bits.size()];
        std::memset(bits, 0, buffers.bytes);
        benchmark::DoNotOptimize(bits);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffers.bytes));
}

// A post that drew no text would be fast for the wrong reason: some pixel of the
// layer must differ from its ground.
bool layerHasText(const char* name, uint32_t ground) {
    tvout::host::Image shown;
    if (!tvout::host::compositor().layerContent(name, &shown)) return false;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
            if (shown.argb(x, y) != ground) return true;
    return false;
}

// A clear and a post in turn on every iteration, each timed on its own, so that a
// slow spell of the machine falls on both; the ratio of their sums is the figure.
// The clears go to two buffers of the layer's size taken in turn, as the posts
// take the layer's two: each fill then finds its memory as long unused as the
// post finds its own (clearing the buffer the post has just drawn would find it
// in the cache).
template <typename Post>
void pairedWithClear(benchmark::State& state, android::TvoutInterface& tvout, Post&& post) {
    size_t i = 0;
    post(i++);
    const android::Surface::SurfaceInfo& info = android::TvoutInterfacePeer::surfaceInfo(tvout);
    const size_t bytes = size_t(android::bytesPerPixel(info.format)) * info.s * info.h;
    if (bytes == 0) {
        state.SkipWithError("the layer handed out no buffer");
        return;
    }
    std::vector<std::unique_ptr<uint8_t[]>> clears;
    for (int b = 0; b < 2; ++b) clears.emplace_back(new uint8_t[bytes]());
    tvout::bench::inTurn(
        state, 1,
        [&] {
            std::memset(clears[i % 2].get(), 0, bytes);
            benchmark::ClobberMemory();
            return true;
        },
        1, [&] { return post(i++) == 1; });
}

// Clears of the layer's own buffers and posts in turn, a few of each at a time, each
// few timed together; the ratio of the two sums is the figure. Taken apart by minutes
// (two benchmarks), the same floor and post on this busy machine came out anywhere
// from 0.75 to 1.45 of each other; a few milliseconds apart, a slow spell falls on
// both. Within a few, each clear or post finds its buffer as the one before it in
// the sequence left it, as in a run of posts alone; only the first after a turn
// finds what the other side left, and that goes both ways.
template <typename Post>
void besideLayerClear(benchmark::State& state, const LayerBuffers& buffers, Post&& post) {
    if (buffers.bits.empty()) {
        state.SkipWithError("the layer handed out no buffer");
        return;
    }
    size_t cleared = 0, posted = 0;
    tvout::bench::inTurn(
        state, 4,
        [&] {
            void* bits = buffers.bits[cleared++ % buffers.bits.size()];
            std::memset(bits, 0, buffers.bytes);
            benchmark::DoNotOptimize(bits);
            benchmark::ClobberMemory();
            return true;
        },
        4, [&] { return post(posted++) == 1; });
}

const std::vector<std::string>& subtitleTexts() {
    static const std::vector<std::string> texts = tvout::bench::twoLineTexts(kTexts, 6);
    return texts;
}

// Two lines of Arabic (four words a line, as wide as six English ones) or of Japanese.
const std::vector<std::string>& subtitleTexts(Script script) {
    static const std::vector<std::string> arabic =
        tvout::bench::twoLineTexts(kTexts, 4, Script::kArabic);
    static const std::vector<std::string> japanese =
        tvout::bench::twoLineTexts(kTexts, 6, Script::kJapanese);
    switch (script) {
        case Script::kArabic:
            return arabic;
        case Script::kJapanese:
            return japanese;
        default:
            return subtitleTexts();
    }
}

// The English texts with two emoji a line, after the first word and at the end: a
// face, a skin-toned hand, a flag, a family, a keycap and others in turn.
const std::vector<std::string>& emojiTexts() {
    static const std::vector<std::string> texts = [] {
        const char* const kEmoji[] = {
            "\U0001F600",           "\U0001F44D\U0001F3FD",
            "\U0001F1EF\U0001F1F5", "\U0001F468\u200D\U0001F469\u200D\U0001F467",
            "1\uFE0F\u20E3",        "\U0001F389",
            "\U0001F634",           "\u2764\uFE0F"};
        const size_t kinds = sizeof kEmoji / sizeof kEmoji[0];
        std::vector<std::string> out = tvout::bench::twoLineTexts(kTexts, 5);
        size_t next = 0;
        for (std::string& text : out) {
            std::string with;
            size_t start = 0;
            for (int line = 0; line < 2; ++line) {
                size_t end = text.find('\n', start);
                if (end == std::string::npos) end = text.size();
                std::string words = text.substr(start, end - start);
                const size_t space = words.find(' ');
                words.insert(space, std::string(" ") + kEmoji[next++ % kinds]);
                if (line) with += '\n';
                with += words + " " + kEmoji[next++ % kinds];
                start = end + 1;
            }
            text = with;
        }
        return out;
    }();
    return texts;
}

const std::vector<std::string>& suspendTexts() {
    static const std::vector<std::string> texts = tvout::bench::twoLineTexts(kTexts, 4);
    return texts;
}

void BM_MemsetSubtitleLayer(benchmark::State& state) {
    android::TvoutInterface tvout;
    tvout.TvoutSetSubtitleStatus(true);
    clearLayerBuffers(state, tvout::bench::overlayBuffers(tvout));
}

void warmSubtitle(benchmark::State& state, const std::vector<std::string>& texts) {
    android::TvoutInterface tvout;
    tvout.TvoutSetSubtitleStatus(true);
    auto post = [&](size_t i) {
        return tvout.TvoutPostSubtitle(texts[i % texts.size()].c_str(), kSubtitleStep);
    };
    for (size_t i = 0; i < texts.size(); ++i) post(i);  // every glyph cached
    if (!layerHasText("TvoutSubtitle", 0)) {
        state.SkipWithError("no text on the subtitle layer");
        return;
    }
    state.counters["allocs_per_call"] = allocationsPerCall(post);

    size_t i = 0;
    for (auto _ : state) {
        if (post(i++) != 1) {
            state.SkipWithError("TvoutPostSubtitle refused");
            break;
        }
    }
}

// range(0): the script of the texts.
void BM_SubtitleWarm(benchmark::State& state) {
    warmSubtitle(state, subtitleTexts(Script(state.range(0))));
}

void BM_SubtitleWarmEmoji(benchmark::State& state) { warmSubtitle(state, emojiTexts()); }

// The drawing frame alone (lock, clear, post) with a blank text, as the layer's
// own clear posts it: splits a warm post's time between the clear and the text.
void BM_SubtitleBlank(benchmark::State& state) {
    android::TvoutInterface tvout;
    tvout.TvoutSetSubtitleStatus(true);
    for (auto _ : state) {
        if (tvout.TvoutPostSubtitle(" ", kSubtitleStep) != 1) {
            state.SkipWithError("TvoutPostSubtitle refused");
            break;
        }
    }
}

void subtitleBesideClear(benchmark::State& state, const std::vector<std::string>& texts) {
    android::TvoutInterface tvout;
    tvout.TvoutSetSubtitleStatus(true);
    const LayerBuffers buffers = tvout::bench::overlayBuffers(tvout);
    auto post = [&](size_t i) {
        return tvout.TvoutPostSubtitle(texts[i % texts.size()].c_str(), kSubtitleStep);
    };
    for (size_t i = 0; i < texts.size(); ++i) post(i);
    if (!layerHasText("TvoutSubtitle", 0)) {
        state.SkipWithError("no text on the subtitle layer");
        return;
    }
    besideLayerClear(state, buffers, post);
}

// range(0): the script of the texts.
void BM_SubtitleBesideClear(benchmark::State& state) {
    subtitleBesideClear(state, subtitleTexts(Script(state.range(0))));
}

void BM_SubtitleEmojiBesideClear(benchmark::State& state) {
    subtitleBesideClear(state, emojiTexts());
}

void BM_SuspendBesideClear(benchmark::State& state) {
    android::TvoutInterface tvout;
    tvout.TvoutSetSuspendStatus(true);
    const LayerBuffers buffers = tvout::bench::overlayBuffers(tvout);
    const std::vector<std::string>& texts = suspendTexts();
    auto post = [&](size_t i) { return tvout.TvoutPostSuspend(texts[i % texts.size()].c_str()); };
    for (size_t i = 0; i < texts.size(); ++i) post(i);
    if (!layerHasText("TvoutSuspend", 0xFF000000u)) {
        state.SkipWithError("no text on the suspend layer");
        return;
    }
    besideLayerClear(state, buffers, post);
}

void BM_SubtitlePaired(benchmark::State& state) {
    android::TvoutInterface tvout;
    tvout.TvoutSetSubtitleStatus(true);
    const std::vector<std::string>& texts = subtitleTexts();
    auto post = [&](size_t i) {
        return tvout.TvoutPostSubtitle(texts[i % texts.size()].c_str(), kSubtitleStep);
    };
    for (size_t i = 0; i < texts.size(); ++i) post(i);
    pairedWithClear(state, tvout, post);
}

void BM_SuspendPaired(benchmark::State& state) {
    android::TvoutInterface tvout;
    tvout.TvoutSetSuspendStatus(true);
    const std::vector<std::string>& texts = suspendTexts();
    auto post = [&](size_t i) { return tvout.TvoutPostSuspend(texts[i % texts.size()].c_str()); };
    for (size_t i = 0; i < texts.size(); ++i) post(i);
    pairedWithClear(state, tvout, post);
}

void BM_SubtitleCold(benchmark::State& state) {
    android::TvoutInterface tvout;
    tvout.TvoutSetSubtitleStatus(true);
    const std::vector<std::string>& texts = subtitleTexts();
    size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tvout::host::clearGlyphCache();
        state.ResumeTiming();
        if (tvout.TvoutPostSubtitle(texts[i++ % texts.size()].c_str(), kSubtitleStep) != 1) {
            state.SkipWithError("TvoutPostSubtitle refused");
            break;
        }
    }
}

// One emoji on its first use: its strike loaded, decoded and scaled to the size.
// range(0): 1 for a cache cleared before every post (cold), 0 for a warm one.
void BM_SubtitleOneEmoji(benchmark::State& state) {
    android::TvoutInterface tvout;
    tvout.TvoutSetSubtitleStatus(true);
    const char kText[] = "\U0001F600";
    tvout.TvoutPostSubtitle(kText, kSubtitleStep);
    if (!layerHasText("TvoutSubtitle", 0)) {
        state.SkipWithError("no emoji on the subtitle layer");
        return;
    }
    for (auto _ : state) {
        if (state.range(0)) {
            state.PauseTiming();
            tvout::host::clearGlyphCache();
            state.ResumeTiming();
        }
        if (tvout.TvoutPostSubtitle(kText, kSubtitleStep) != 1) {
            state.SkipWithError("TvoutPostSubtitle refused");
            break;
        }
    }
}

void BM_MemsetSuspendLayer(benchmark::State& state) {
    android::TvoutInterface tvout;
    tvout.TvoutSetSuspendStatus(true);
    clearLayerBuffers(state, tvout::bench::overlayBuffers(tvout));
}

void BM_SuspendWarm(benchmark::State& state) {
    android::TvoutInterface tvout;
    tvout.TvoutSetSuspendStatus(true);
    const std::vector<std::string>& texts = suspendTexts();
    auto post = [&](size_t i) { return tvout.TvoutPostSuspend(texts[i % texts.size()].c_str()); };
    for (size_t i = 0; i < texts.size(); ++i) post(i);
    if (!layerHasText("TvoutSuspend", 0xFF000000u)) {
        state.SkipWithError("no text on the suspend layer");
        return;
    }
    state.counters["allocs_per_call"] = allocationsPerCall(post);

    size_t i = 0;
    for (auto _ : state) {
        if (post(i++) != 1) {
            state.SkipWithError("TvoutPostSuspend refused");
            break;
        }
    }
}

// A blank message (one space: no glyph, no default message read), so the frame
// alone: lock, clear, post.
void BM_SuspendBlank(benchmark::State& state) {
    android::TvoutInterface tvout;
    tvout.TvoutSetSuspendStatus(true);
    for (auto _ : state) {
        if (tvout.TvoutPostSuspend(" ") != 1) {
            state.SkipWithError("TvoutPostSuspend refused");
            break;
        }
    }
}

// One long message, warm: the growth of the layout with the message's length.
// range(0): its bytes; range(1): its script.
void BM_SuspendLong(benchmark::State& state) {
    const std::string message =
        tvout::bench::longMessage(size_t(state.range(0)), Script(state.range(1)));
    android::TvoutInterface tvout;
    tvout.TvoutSetSuspendStatus(true);
    tvout.TvoutPostSuspend(message.c_str());
    for (auto _ : state) {
        if (tvout.TvoutPostSuspend(message.c_str()) != 1) {
            state.SkipWithError("TvoutPostSuspend refused");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// The same two messages posted in turn, each by a suspend layer of its own: one
// long post after sixteen short ones, on every iteration.
void BM_SuspendLongBesideShort(benchmark::State& state) {
    const Script script = Script(state.range(0));
    const std::string shortMessage = tvout::bench::longMessage(10 << 10, script);
    const std::string longMessage = tvout::bench::longMessage(1 << 20, script);
    android::TvoutInterface shortLayer, longLayer;
    shortLayer.TvoutSetSuspendStatus(true);
    longLayer.TvoutSetSuspendStatus(true);
    shortLayer.TvoutPostSuspend(shortMessage.c_str());
    longLayer.TvoutPostSuspend(longMessage.c_str());
    tvout::bench::inTurn(
        state, 16, [&] { return shortLayer.TvoutPostSuspend(shortMessage.c_str()) == 1; }, 1,
        [&] { return longLayer.TvoutPostSuspend(longMessage.c_str()) == 1; });
}

}  // namespace

BENCHMARK(BM_MemsetSubtitleLayer)
    ->Name("memset/subtitle-layer")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
BENCHMARK(BM_SubtitleWarm)
    ->Name("TvoutPostSubtitle/warm")
    ->Arg(int(Script::kLatin))
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
BENCHMARK(BM_SubtitleWarm)
    ->Name("TvoutPostSubtitle/warm-arabic")
    ->Arg(int(Script::kArabic))
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
BENCHMARK(BM_SubtitleWarm)
    ->Name("TvoutPostSubtitle/warm-japanese")
    ->Arg(int(Script::kJapanese))
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
BENCHMARK(BM_SubtitleWarmEmoji)
    ->Name("TvoutPostSubtitle/warm-emoji")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
BENCHMARK(BM_SubtitleEmojiBesideClear)
    ->Name("TvoutPostSubtitle/warm-emoji-beside-clear")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
BENCHMARK(BM_SubtitleOneEmoji)
    ->Name("TvoutPostSubtitle/one-emoji-warm")
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
BENCHMARK(BM_SubtitleOneEmoji)
    ->Name("TvoutPostSubtitle/one-emoji-cold")
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
BENCHMARK(BM_SubtitleBesideClear)
    ->Name("TvoutPostSubtitle/warm-beside-clear")
    ->Arg(int(Script::kLatin))
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
BENCHMARK(BM_SubtitleBesideClear)
    ->Name("TvoutPostSubtitle/warm-arabic-beside-clear")
    ->Arg(int(Script::kArabic))
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
BENCHMARK(BM_SubtitleBesideClear)
    ->Name("TvoutPostSubtitle/warm-japanese-beside-clear")
    ->Arg(int(Script::kJapanese))
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
BENCHMARK(BM_SuspendBesideClear)
    ->Name("TvoutPostSuspend/warm-beside-clear")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
BENCHMARK(BM_SubtitlePaired)
    ->Name("TvoutPostSubtitle/warm-paired-with-clear")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
BENCHMARK(BM_SuspendPaired)
    ->Name("TvoutPostSuspend/warm-paired-with-clear")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
BENCHMARK(BM_SubtitleBlank)
    ->Name("TvoutPostSubtitle/blank")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
BENCHMARK(BM_SubtitleCold)
    ->Name("TvoutPostSubtitle/cold")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
BENCHMARK(BM_MemsetSuspendLayer)
    ->Name("memset/suspend-layer")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
BENCHMARK(BM_SuspendWarm)
    ->Name("TvoutPostSuspend/warm")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
BENCHMARK(BM_SuspendBlank)
    ->Name("TvoutPostSuspend/blank")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
BENCHMARK(BM_SuspendLong)
    ->Name("TvoutPostSuspend/10KB")
    ->Args({10 << 10, int(Script::kLatin)})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
BENCHMARK(BM_SuspendLong)
    ->Name("TvoutPostSuspend/1MB")
    ->Args({1 << 20, int(Script::kLatin)})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
BENCHMARK(BM_SuspendLongBesideShort)
    ->Name("TvoutPostSuspend/1MB-beside-10KB")
    ->Arg(int(Script::kLatin))
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.1);
BENCHMARK(BM_SuspendLongBesideShort)
    ->Name("TvoutPostSuspend/1MB-beside-10KB-arabic")
    ->Arg(int(Script::kArabic))
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.1);
BENCHMARK(BM_SuspendLong)
    ->Name("TvoutPostSuspend/10KB-arabic")
    ->Args({10 << 10, int(Script::kArabic)})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
BENCHMARK(BM_SuspendLong)
    ->Name("TvoutPostSuspend/1MB-arabic")
    ->Args({1 << 20, int(Script::kArabic)})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
