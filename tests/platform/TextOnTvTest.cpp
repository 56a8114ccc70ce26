// A host program's own layer with two lines of mixed scripts, drawn through the
// text box and shown on the composed TV picture: every character is a real glyph.

#include <cstring>
#include <string>
#include <vector>

#include "OverlayPixels.h"
#include "PlatformTest.h"
#include "host/Text.h"
#include "skia/SkBitmap.h"
#include "skia/SkCanvas.h"
#include "skia/SkPaint.h"
#include "skia/SkTextBox.h"
#include "surfaceflinger/SurfaceComposerClient.h"

namespace tvout {
namespace test {
namespace {

using android::sp;

// Decodes well-formed UTF-8 (the test's own text).
std::vector<uint32_t> codepoints(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte alone gives the length, so the input must be well formed: a stray
        // continuation byte would count as the start of a two-byte character, and a cut-off
        // sequence would read past the end.
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The mask drops the length bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. For К, the bytes D0 9A give 0x10, then (0x10 << 6) | 0x1A = U+041A.
        uint32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

class TextOnTvTest : public PlatformTest {};

TEST_F(TextOnTvTest, MixedScriptsAreRealGlyphsOnTheTvPicture) {
    const std::string kText = "Latin Кириллица\nΕλληνικά 한국어";
    hdmi().setResolution(720);

    sp<android::SurfaceComposerClient> client = new android::SurfaceComposerClient();
    sp<android::SurfaceControl> control =
        client->createSurface(android::String8("HostText"), 0, 1280, 300, 1, 0);
    ASSERT_TRUE(control != nullptr);
    // Layer order, position and visibility take effect together when the transaction closes.
    android::SurfaceComposerClient::openGlobalTransaction();
    control->setLayer(10);
    control->setPosition(0, 200);
    control->show(-1);
    android::SurfaceComposerClient::closeGlobalTransaction(false);
    sp<android::Surface> surface = control->getSurface();
    ASSERT_TRUE(surface != nullptr);

    android::Surface::SurfaceInfo info;
    ASSERT_EQ(android::NO_ERROR, surface->lock(&info));
    SkBitmap bitmap;
    // The stride is in pixels and may exceed the width, so the row bytes come from info.s, not
    // info.w.
    bitmap.setConfig(SkBitmap::kARGB_8888_Config, info.w, info.h, info.s * 4);
    bitmap.setPixels(info.bits);
    // Transparent wherever no glyph is drawn, so the black video frame shows through there.
    bitmap.eraseARGB(0, 0, 0, 0);
    SkCanvas canvas(bitmap);
    SkPaint paint;
    paint.setAntiAlias(true);
    paint.setTextSize(60);
    paint.setColor(0xFFFFFFFF);
    paint.setTextAlign(SkPaint::kCenter_Align);
    SkTextBox box;
    box.setMode(SkTextBox::kLineBreak_Mode);
    box.setSpacingAlign(SkTextBox::kCenter_SpacingAlign);
    box.setBox(0, 0, 1280, 300);
    box.draw(&canvas, kText.data(), kText.size(), paint);
    // Until the buffer is posted the compositor has no text to show, so this comes before the
    // picture is written.
    ASSERT_EQ(android::NO_ERROR, surface->unlockAndPost());

    const std::string path = outputPath("host-text-on-tv-1280x720.png");
    ASSERT_TRUE(compositor().writePng(path));
    host::Image tv;
    ASSERT_TRUE(host::readPng(path, &tv));
    // The row arithmetic at the end relies on exactly this size.
    ASSERT_EQ(1280, tv.width);
    ASSERT_EQ(720, tv.height);

    for (uint32_t cp : codepoints(kText)) {
        if (cp == ' ' || cp == '\n') continue;
        std::string family;
        EXPECT_TRUE(host::glyphFor(cp, &family)) << "U+" << std::hex << cp << " from " << family;
    }
    // Two lines of white ink, inside the layer's place on the picture (rows 200 to
    // 499) and nowhere else on the opaque black video frame.
    auto bands = inkRowBands(tv);
    // Fatal, because both bands are indexed next.
    ASSERT_EQ(2u, bands.size()) << describe(bands);
    EXPECT_GE(bands[0].top, 200);
    EXPECT_LE(bands[1].bottom, 500);
    InkBox ink = inkBounds(tv);
    EXPECT_GT(ink.right - ink.left, 400) << describe(ink);
    // The layer is as wide as the picture, so whole rows can be blanked in a copy; ink that
    // remains lies above or below the layer.
    EXPECT_EQ(0, inkPixels([&] {
                  host::Image outside = tv;
                  for (int y = 200; y < 500; ++y)
                      std::memset(&outside.rgba[y * 1280 * 4], 0, 1280 * 4);
                  return outside;
              }()));
}

}  // namespace
}  // namespace test
}  // namespace tvout
