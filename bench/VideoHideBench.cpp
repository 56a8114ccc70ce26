// The full video-hide repaint with a 301 by 201 cast image on the 1280 by 720
// layer, against its physical floor: one 32-bit fill of the buffer and a plain
// libpng decode of the same file.

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "BenchHost.h"
#include "TvoutInterface.h"
#include "cutils/memory.h"
#include "host/Compositor.h"
#include "host/Image.h"

namespace {

const char kCastImage[] = "/data/video_player_tarvisle_cast.png";
const int kImageWidth = 301;
const int kImageHeight = 201;

// A picture with something in every pixel, so that the decoder cannot take a
// shortcut: colour ramps across and down, opaque.
bool writeCastImage() {
    tvout::host::Image image(kImageWidth, kImageHeight);
    for (int y = 0; y < kImageHeight; ++y) {
        for (int x = 0; x < kImageWidth; ++x) {
            uint32_t r = uint32_t(x * 255 / (kImageWidth - 1));
            uint32_t g = uint32_t(y * 255 / (kImageHeight - 1));
            uint32_t b = uint32_t((x ^ y) & 0xFF);
            image.setArgb(x, y, 0xFF000000u | r << 16 | g << 8 | b);
        }
    }
    std::vector<uint8_t> png = tvout::host::encodePng(image);
    if (png.empty()) return false;
    std::ofstream out(tvout::bench::sandboxPath(kCastImage), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return bool(out);
}

// A session active, hiding asked for, orientation 0: every post is a full repaint.
void showHideLayer(android::TvoutInterface& tvout) {
    tvout.TvoutSetStatus(true);
    tvout.TvoutSetWFDStatus(true);
    tvout.TvoutSetVideoHide(true);
    tvout.TvoutPostVideoHide();
}

bool decodeWithLibpng(const std::string& path, std::vector<uint8_t>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// The floor once: the fill of the next of the layer's buffers, and the decode.
bool floorOnce(const tvout::bench::LayerBuffers& buffers, const std::string& path,
               std::vector<uint8_t>* pixels, size_t* next) {
    void* bits = buffers.bits[(*next)++ % buffers.bits.size()];
    android_memset32(static_cast<uint32_t*>(bits), 0xFF000000u, buffers.bytes);
    if (!decodeWithLibpng(path, *pixels)) return false;
    benchmark::DoNotOptimize(pixels->data());
    benchmark::ClobberMemory();
    return true;
}

// A repaint that lost its image would be fast for the wrong reason.
bool imageShown() {
    tvout::host::Image shown;
    return tvout::host::compositor().layerContent("TvoutHideSurface", &shown) &&
           shown.argb(shown.width / 2, shown.height / 2) != 0xFF000000u;
}

// The cast image written and the hide layer shown; false, with the benchmark
// skipped, where the image cannot be written.
bool hideLayerShown(benchmark::State& state, android::TvoutInterface& tvout) {
    if (!writeCastImage()) {
        state.SkipWithError("cannot write the cast image");
        return false;
    }
    showHideLayer(tvout);
    return true;
}

void BM_HideFloor(benchmark::State& state) {
    android::TvoutInterface tvout;
    if (!hideLayerShown(state, tvout)) return;
    const tvout::bench::LayerBuffers buffers = tvout::bench::hideBuffers(tvout);
    if (buffers.bits.empty()) {
        state.SkipWithError("the hide layer handed out no buffer");
        return;
    }
    const std::string path = tvout::bench::sandboxPath(kCastImage);
    std::vector<uint8_t> pixels;
    size_t i = 0;
    for (auto _ : state) {
        if (!floorOnce(buffers, path, &pixels, &i)) {
            state.SkipWithError("libpng cannot decode the cast image");
            break;
        }
    }
}

void BM_PostVideoHide(benchmark::State& state) {
    android::TvoutInterface tvout;
    if (!hideLayerShown(state, tvout)) return;
    if (!imageShown()) {
        state.SkipWithError("the cast image is not on the hide layer");
        return;
    }
    for (auto _ : state) {
        if (tvout.TvoutPostVideoHide() != 1) {
            state.SkipWithError("TvoutPostVideoHide refused");
            break;
        }
    }
}

// The floor and the repaint in turn, four of each on every iteration, on the same
// layer's buffers.
void BM_PostVideoHideBesideFloor(benchmark::State& state) {
    android::TvoutInterface tvout;
    if (!hideLayerShown(state, tvout)) return;
    const tvout::bench::LayerBuffers buffers = tvout::bench::hideBuffers(tvout);
    if (buffers.bits.empty() || !imageShown()) {
        state.SkipWithError("the cast image is not on the hide layer");
        return;
    }
    const std::string path = tvout::bench::sandboxPath(kCastImage);
    std::vector<uint8_t> pixels;
    size_t next = 0;
    tvout::bench::inTurn(
        state, 4, [&] { return floorOnce(buffers, path, &pixels, &next); }, 4,
        [&] { return tvout.TvoutPostVideoHide() == 1; });
}

}  // namespace

BENCHMARK(BM_HideFloor)->Name("floor/memset32+libpng")->Unit(benchmark::kMicrosecond)->MinTime(0.1);
BENCHMARK(BM_PostVideoHide)
    ->Name("TvoutPostVideoHide/full")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
BENCHMARK(BM_PostVideoHideBesideFloor)
    ->Name("TvoutPostVideoHide/full-beside-floor")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1);
