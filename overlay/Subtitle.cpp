// Subtitle text: white, centred lines on a transparent layer, laid out from the
// last segment upward.
//
// The layout works in place in one fixed buffer of the call, with no allocation
// per subtitle: each segment is cut off by writing a zero byte over its newline.
// Every box edge is unsigned 32-bit arithmetic on the lock record's size, as the
// layer has always been laid out: once the lines counted exceed the box, its
// bottom wraps to near 2^32 and what follows lands far below the layer, unseen.

#include <cstdint>
#include <cstring>
#include <limits>

#include "OverlayFrame.h"
#include "TvModes.h"
#include "TvoutInterface.h"
#include "TvoutLog.h"
#include "skia/SkCanvas.h"
#include "skia/SkPaint.h"
#include "skia/SkTextBox.h"
#include "skia/SkTypes.h"

namespace android {

namespace {

const size_t kSubtitleBufferSize = 1024;
const uint32_t kTransparent = 0x00000000;
const uint32_t kBoxLeft = 10;
const uint32_t kBoxTop = 10;
const uint32_t kBoxInset = 20;  // right and bottom

// 3n plus the mode's addition. Taken in 64-bit and clamped: the host's step is
// any int, and 3n would overflow int. The platform draws a size of 0 or less as
// nothing and clips a huge one.
int32_t subtitleTextSize(int32_t realHeight, int n) {
    const TvMode* mode = tvModeOfHeight(realHeight);
    if (mode == nullptr) return 0;
    const int64_t size = 3 * static_cast<int64_t>(n) + mode->subtitleTextAdd;
    if (size > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (size < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(size);
}

SkScalar unsignedScalar(uint32_t value) { return static_cast<SkScalar>(value); }

}  // namespace

int TvoutInterface::TvoutPostSubtitle(const char* text, int n) {
    if (!mSubtitleStatus) {
        TVOUT_LOGE("mSubtitleStatus is false. TvoutPostSubtitle can't called");
        return 0;
    }
    if (mSurface == nullptr || !mSurface->isValid()) {
        TVOUT_LOGE("Subtitle Surface is not valid");
        return 0;
    }
    const int32_t textSize = subtitleTextSize(mRealHeight, n);

    drawOverlayFrame(kTransparent, [&](SkCanvas& canvas) {
        SkPaint paint;
        setUpOverlayTextPaint(&paint, textSize);

        const uint32_t w = mSurfaceInfo.w;
        const uint32_t h = mSurfaceInfo.h;
        const SkScalar right = unsignedScalar(w - kBoxInset);
        const uint32_t bottom = h - kBoxInset;
        // Lines are counted at the box's right edge, not at the box's own width.
        const SkScalar countWidth = right;

        SkTextBox box;
        box.setMode(SkTextBox::kLineBreak_Mode);
        box.setSpacingAlign(SkTextBox::kEnd_SpacingAlign);
        box.setBox(unsignedScalar(kBoxLeft), unsignedScalar(kBoxTop), right,
                   unsignedScalar(bottom));

        if (text == nullptr || text[0] == '\0') return;

        char buffer[kSubtitleBufferSize];
        std::memset(buffer, 0, sizeof buffer);
        // Reads at most the first 1023 bytes of the host's text, however long it is,
        // and no part of a character the limit cuts.
        std::strncpy(buffer, text, sizeof buffer - 1);
        size_t length = std::strlen(buffer);
        if (length == sizeof buffer - 1 && text[length] != '\0') {
            length = lengthWithoutSplitCharacter(buffer, length);
            buffer[length] = '\0';
        }

        // Unsigned, like every box computation: it only ever multiplies the text
        // size into the box bottom, where a negative size wraps as it always has.
        uint32_t lineTotal = 0;
        while (char* newline = std::strrchr(buffer, '\n')) {
            const size_t pieceLength = length - static_cast<size_t>(newline - buffer);
            // The piece counted starts at the newline itself.
            const int count =
                SkTextLineBreaker::CountLines(newline, pieceLength, paint, countWidth);
            *newline = '\0';
            length = static_cast<size_t>(newline - buffer);
            lineTotal += static_cast<uint32_t>(count);

            const char* tail = newline + 1;
            const size_t tailLength = pieceLength - 1;
            // An empty segment's lines show only above the next tail drawn.
            if (tailLength == 0) continue;
            box.draw(&canvas, tail, tailLength, paint);
            box.setBox(unsignedScalar(kBoxLeft), unsignedScalar(kBoxTop), right,
                       unsignedScalar(bottom - lineTotal * static_cast<uint32_t>(textSize)));
        }
        if (length > 0) box.draw(&canvas, buffer, length, paint);
    });
    return 1;
}

}  // namespace android
