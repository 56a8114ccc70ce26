#pragma once

// A composer client and a few lines to make, show and paint layers, for the
// composer's and the compositor's tests.

#include <string>

#include "PlatformTest.h"
#include "surfaceflinger/SurfaceComposerClient.h"

namespace tvout {
namespace test {

class LayerTest : public PlatformTest {
protected:
    using Control = android::sp<android::SurfaceControl>;
    using SurfaceRef = android::sp<android::Surface>;
    using Info = android::Surface::SurfaceInfo;

    Control create(const char* name, uint32_t w, uint32_t h,
                   android::PixelFormat format = android::PIXEL_FORMAT_RGBA_8888) {
        return client->createSurface(android::String8(name), 0, w, h, format, 0);
    }

    // The journal's "#N " of the layer made last.
    std::string newestLayer() const {
        auto layers = host::compositor().layers();
        return layers.empty() ? std::string("#?") : "#" + std::to_string(layers.back().serial);
    }

    // Every pixel of the locked buffer, stride padding included, to the bytes of a
    // premultiplied 0xAARRGGBB.
    static void fill(const Info& info, uint32_t argb) {
        auto* bytes = static_cast<uint8_t*>(info.bits);
        for (size_t i = 0; i < size_t(info.s) * info.h; ++i) {
            bytes[i * 4 + 0] = uint8_t(argb >> 16);
            bytes[i * 4 + 1] = uint8_t(argb >> 8);
            bytes[i * 4 + 2] = uint8_t(argb);
            bytes[i * 4 + 3] = uint8_t(argb >> 24);
        }
    }

    static bool paint(const SurfaceRef& surface, uint32_t argb) {
        Info info{};
        if (surface->lock(&info) != android::NO_ERROR) return false;
        fill(info, argb);
        return surface->unlockAndPost() == android::NO_ERROR;
    }

    // A shown layer: number z, at (x, y), w by h, painted all `argb` and posted.
    struct Shown {
        Control control;
        SurfaceRef surface;
    };
    Shown showPainted(const char* name, int z, int x, int y, uint32_t w, uint32_t h,
                      uint32_t argb) {
        Shown s;
        s.control = create(name, w, h);
        if (!s.control) {
            ADD_FAILURE() << "no layer for " << name;
            return s;
        }
        s.control->setLayer(z);
        s.control->setPosition(x, y);
        s.control->show();
        s.surface = s.control->getSurface();
        EXPECT_TRUE(s.surface != nullptr && paint(s.surface, argb)) << "painting " << name;
        return s;
    }

    android::sp<android::SurfaceComposerClient> client = new android::SurfaceComposerClient;
};

}  // namespace test
}  // namespace tvout
