// The cast image: the input is the file's bytes. A full repaint of the hide layer
// decodes it through the platform's decoder factory; the same file is then drawn
// by decodeImageFiletoSurface into a small buffer whose rows are wider than its
// picture, so that a draw past the right edge or below the last row shows up.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzHost.h"
#include "TvoutInterface.h"
#include "ui/PixelFormat.h"

namespace {

const char kCastImage[] = "/data/video_player_tarvisle_cast.png";
const uint32_t kPad = 0x5A5A5A5Au;

// A session active and hiding asked for at orientation 0: every post repaints in full.
android::TvoutInterface& hideObject() {
    static std::unique_ptr<android::TvoutInterface> tvout;
    if (!tvout) {
        tvout.reset(new android::TvoutInterface());
        tvout->TvoutSetStatus(true);
        FUZZ_CHECK(tvout->TvoutSetWFDStatus(true) == 1);
        FUZZ_CHECK(tvout->TvoutSetVideoHide(true) == 1);
    }
    return *tvout;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tvout::fuzz::startInput();
    android::TvoutInterface& tvout = hideObject();
    tvout::fuzz::writeHostFile(tvout::fuzz::sandboxPath(kCastImage),
                               std::string(reinterpret_cast<const char*>(data), size));

    const int postsBefore = tvout::fuzz::postsOf("TvoutHideSurface");
    FUZZ_CHECK(tvout.TvoutPostVideoHide() == 1);
    FUZZ_CHECK(tvout::fuzz::postsOf("TvoutHideSurface") == postsBefore + 1);

    // 37 by 23 pixels in rows of 48: the 11 pixels past each row's end and the row
    // after the last are padding that no draw may reach.
    const uint32_t width = 37, height = 23, stride = 48;
    std::vector<uint32_t> pixels(size_t(stride) * (height + 1), kPad);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) pixels[y * stride + x] = 0xFF000000u;
    android::Surface::SurfaceInfo info{};
    info.w = width;
    info.h = height;
    info.s = stride;
    info.format = android::PIXEL_FORMAT_RGBA_8888;
    info.bits = pixels.data();
    char path[sizeof kCastImage];
    std::memcpy(path, kCastImage, sizeof kCastImage);
    const int drawn = tvout.decodeImageFiletoSurface(&info, path);
    FUZZ_CHECK(drawn == 0 || drawn == 1);
    for (uint32_t y = 0; y <= height; ++y)
        for (uint32_t x = (y == height ? 0 : width); x < stride; ++x)
            FUZZ_CHECK(pixels[y * stride + x] == kPad);
    if (!drawn)  // nothing decoded: the buffer as the caller filled it
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) FUZZ_CHECK(pixels[y * stride + x] == 0xFF000000u);
    return 0;
}
