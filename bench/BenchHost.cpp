/*
 * Prepares the surroundings and the input data that the benchmarks share. setUpHost readies the
 * host and records the sandbox folder in gSandbox, which sandboxPath puts before device paths and
 * an exit handler deletes. The buffer functions post to a layer twice and read its surface record
 * after each post, so that a benchmark can clear the very memory the layer draws in. The text
 * functions draw on fixed word lists in a repeatable order, so runs can be compared.
 */
#include "BenchHost.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "TvoutPeer.h"
#include "host/Host.h"
#include "ui/PixelFormat.h"

namespace tvout {
namespace bench {

namespace {

std::string gSandbox;

const char* const kWords[] = {"the", "quick",    "brown", "fox",  "jumps", "over",  "lazy",
                              "dog", "Subtitle", "line",  "of",   "text",  "shown", "on",
                              "TV",  "while",    "the",   "film", "plays", "42",    "1080"};
const size_t kWordCount = sizeof kWords / sizeof kWords[0];
const char* const kArabicWords[] = {"مرحبا", "بالعالم", "الفيلم", "على",   "الشاشة", "النص",
                                    "في",    "من",      "هذا",    "اليوم", "سطر",    "ترجمة",
                                    "الليل", "جميل",    "كبير",   "صغير",  "42",     "1080"};
const char* const kJapaneseWords[] = {"今日", "は",     "映画",   "を",   "見る", "字幕",
                                      "の",   "テレビ", "画面",   "に",   "表示", "されます",
                                      "夜",   "とても", "きれい", "です", "、",   "。"};

struct WordList {
    const char* const* words;
    size_t count;
    // Empty for Japanese, whose words twoLineTexts then joins without a gap; longMessage puts a
    // plain space between words in every script.
    const char* space;
};

WordList wordsOf(Script script) {
    switch (script) {
        case Script::kArabic:
            return {kArabicWords, sizeof kArabicWords / sizeof kArabicWords[0], " "};
        case Script::kJapanese:
            return {kJapaneseWords, sizeof kJapaneseWords / sizeof kJapaneseWords[0], ""};
        default:
            return {kWords, kWordCount, " "};
    }
}

// A failed delete is put in ec rather than thrown, since an exception leaving an exit handler
// would terminate the process.
void removeSandbox() {
    std::error_code ec;
    if (!gSandbox.empty()) std::filesystem::remove_all(gSandbox, ec);
}

// Locks the layer twice through `post` and keeps the two buffers it handed out.
LayerBuffers buffersOf(const std::function<int()>& post,
                       const std::function<android::Surface::SurfaceInfo&()> record) {
    LayerBuffers out;
    for (int i = 0; i < 2; ++i) {
        post();
        const android::Surface::SurfaceInfo& info = record();
        if (!info.bits) continue;
        out.width = info.w;
        out.height = info.h;
        out.stride = info.s;
        // The stride counts pixels and may exceed the width, so the size takes in row padding: a
        // stride of 1920 over 1080 rows at 4 bytes gives 8294400.
        out.bytes = size_t(android::bytesPerPixel(info.format)) * info.s * info.h;
        // A layer that hands out the same buffer twice gives one entry, so callers that cycle
        // through bits must use its size, not assume two.
        bool seen = false;
        for (void* b : out.bits) seen = seen || b == info.bits;
        if (!seen) out.bits.push_back(info.bits);
    }
    return out;
}

}  // namespace

void setUpHost() {
    host::resetHost();
    char pattern[] = "/tmp/tvout-bench-XXXXXX";
    if (char* dir = mkdtemp(pattern)) {
        gSandbox = dir;
        std::filesystem::create_directories(gSandbox + "/data/log");
        host::setSandboxRoot(gSandbox);
        // Registered after gSandbox was constructed, so the handler runs before that string is
        // destroyed.
        std::atexit(removeSandbox);
    } else {
        std::fprintf(stderr, "tvout-bench: cannot make a sandbox folder\n");
    }
    host::setVirtualClock(true);
    host::setLogToStderr(false);
    host::journal().setEnabled(false);
    host::hdmi().setResolution(1080);
}

std::string sandboxPath(const std::string& devicePath) { return gSandbox + devicePath; }

LayerBuffers overlayBuffers(android::TvoutInterface& tvout) {
    // Any draw of the slot locks it; a blank subtitle or suspend post does.
    return buffersOf(
        [&] {
            return android::TvoutInterfacePeer::subtitleStatus(tvout)
                       ? tvout.TvoutPostSubtitle(" ", 20)
                       : tvout.TvoutPostSuspend("-");
        },
        [&]() -> android::Surface::SurfaceInfo& {
            return android::TvoutInterfacePeer::surfaceInfo(tvout);
        });
}

LayerBuffers hideBuffers(android::TvoutInterface& tvout) {
    return buffersOf([&] { return tvout.TvoutPostVideoHide(); },
                     [&]() -> android::Surface::SurfaceInfo& {
                         return android::TvoutInterfacePeer::hideSurfaceInfo(tvout);
                     });
}

std::vector<std::string> twoLineTexts(size_t count, size_t wordsPerLine, Script script) {
    const WordList list = wordsOf(script);
    std::vector<std::string> texts;
    uint32_t seed = 12345;
    auto next = [&] {
        // The fixed seed repeats the same texts on every run. The upper half is used because the
        // low bits of such a generator have short cycles. The first step gives 3554416254, whose
        // upper half 54236 modulo 21 picks index 14, "TV".
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % list.count;
    };
    for (size_t i = 0; i < count; ++i) {
        std::string text;
        for (int line = 0; line < 2; ++line) {
            if (line) text += '\n';
            for (size_t w = 0; w < wordsPerLine; ++w) {
                if (w) text += list.space;
                text += list.words[next()];
            }
        }
        texts.push_back(text);
    }
    return texts;
}

std::string longMessage(size_t bytes, Script script) {
    const WordList list = wordsOf(script);
    std::string text;
    text.reserve(bytes + 32);
    size_t i = 0;
    while (text.size() < bytes) {
        if (!text.empty()) text += ' ';
        text += list.words[i++ % list.count];
    }
    // The cut may split a character, so trailing continuation bytes go first and then their lead
    // byte. A last character outside ASCII is dropped even when whole, which leaves these texts up
    // to 3 bytes short of the size asked for.
    text.resize(bytes);
    while (!text.empty() && (text.back() & 0xC0) == 0x80) text.pop_back();
    if (!text.empty() && (text.back() & 0x80)) text.pop_back();  // a lead byte cut off
    return text;
}

}  // namespace bench
}  // namespace tvout
