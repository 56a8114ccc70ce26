// The suspend message: white, centred lines on an opaque black layer.
//
// The default message is not kept in memory: it is read anew from its file on
// every call that needs it, into one fixed buffer of the call, so that a message
// stored by TvoutSetDefaultString shows from the next call on. The host's own
// message is drawn in place, neither copied nor cut.

#include <cstdint>
#include <cstring>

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

const size_t kMessageBufferSize = 256;
const uint32_t kOpaqueBlack = 0xFF000000;
const SkScalar kLineSpacingMul = 1.0f;
const SkScalar kLineSpacingAdd = 5.0f;

}  // namespace

int TvoutInterface::TvoutPostSuspend(const char* strSuspend) {
    if (!mSuspendStatus) {
        TVOUT_LOGE("mSuspendStatus is false. TvoutPostSuspend can't called");
        return 0;
    }
    // The subtitle's line: both draw into the one overlay slot.
    if (mSurface == nullptr || !mSurface->isValid()) {
        TVOUT_LOGE("Subtitle Surface is not valid");
        return 0;
    }
    // From the size the last resolution query left; this call asks for none.
    const TvMode* mode = tvModeOfHeight(mRealHeight);
    const int32_t textSize = mode ? mode->suspendTextSize : 0;

    // The message is chosen inside the frame, as part of drawing it: when the lock
    // fails there is nothing to draw into, so the default message is not read.
    drawOverlayFrame(kOpaqueBlack, [&](SkCanvas& canvas) {
        SkPaint paint;
        setUpOverlayTextPaint(&paint, textSize);

        // Unsigned edges: the box covers the locked buffer less its last column
        // and row.
        SkTextBox box;
        box.setMode(SkTextBox::kLineBreak_Mode);
        box.setSpacingAlign(SkTextBox::kCenter_SpacingAlign);
        box.setBox(0, 0, static_cast<SkScalar>(mSurfaceInfo.w - 1u),
                   static_cast<SkScalar>(mSurfaceInfo.h - 1u));
        box.setSpacing(kLineSpacingMul, kLineSpacingAdd);

        char message[kMessageBufferSize];
        const char* text = strSuspend;
        if (text == nullptr || text[0] == '\0') {
            TVOUT_LOGE("strSuspend is NULL or length is 0");
            std::memset(message, 0, sizeof message);
            // A missing file leaves the buffer zeroed: an empty text, nothing drawn.
            ReadFromFile(defaultStringPath(), message, static_cast<int>(sizeof message));
            // A file longer than the buffer is read to its limit, which may cut a
            // character: its first bytes are not drawn.
            // Line feeds before that character are trailing ones then, and go too.
            size_t length = std::strlen(message);
            if (length == sizeof message - 1) {
                length = lengthWithoutSplitCharacter(message, length);
                while (length > 0 && message[length - 1] == '\n') --length;
                message[length] = '\0';
            }
            text = message;
        }
        box.draw(&canvas, text, std::strlen(text), paint);
    });
    return 1;
}

}  // namespace android
