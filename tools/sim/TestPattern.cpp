#include "TestPattern.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace tvout {
namespace sim {

namespace {

uint32_t rgb(unsigned r, unsigned g, unsigned b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

void fillRect(host::Image& image, int x0, int y0, int x1, int y1, uint32_t argb) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, image.width);
    y1 = std::min(y1, image.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) image.setArgb(x, y, argb);
}

}  // namespace

host::Image videoPattern(int width, int height) {
    host::Image image(width, height, rgb(0, 0, 0));
    static const uint32_t kBars[] = {rgb(180, 180, 180), rgb(180, 180, 16), rgb(16, 180, 180),
                                     rgb(16, 180, 16),   rgb(180, 16, 180), rgb(180, 16, 16),
                                     rgb(16, 16, 180)};
    const int bars = sizeof kBars / sizeof kBars[0];
    const int barsBottom = height * 3 / 4;
    for (int i = 0; i < bars; ++i)
        fillRect(image, width * i / bars, 0, width * (i + 1) / bars, barsBottom, kBars[i]);
    for (int x = 0; x < width; ++x) {
        unsigned v = width > 1 ? static_cast<unsigned>(40 + 160 * x / (width - 1)) : 40;
        fillRect(image, x, barsBottom, x + 1, height, rgb(v, v, v));
    }
    const uint32_t kGrid = rgb(96, 96, 96);
    for (int x = 0; x < width; x += 120) fillRect(image, x, 0, x + 1, height, kGrid);
    for (int y = 0; y < height; y += 120) fillRect(image, 0, y, width, y + 1, kGrid);
    return image;
}

host::Image imagePattern(int width, int height) {
    host::Image image(width, height, rgb(0, 0, 0));
    static const uint32_t kBands[] = {rgb(230, 60, 60), rgb(240, 150, 40), rgb(230, 220, 60),
                                      rgb(70, 190, 80), rgb(60, 120, 230), rgb(150, 80, 200)};
    const int bands = sizeof kBands / sizeof kBands[0];
    for (int i = 0; i < bands; ++i)
        fillRect(image, 0, height * i / bands, width, height * (i + 1) / bands, kBands[i]);

    const int line = std::max(1, std::min(width, height) / 60);
    // Diagonals: for every row the column where each crosses it.
    for (int y = 0; y < height; ++y) {
        int x =
            height > 1 ? static_cast<int>(static_cast<int64_t>(y) * (width - 1) / (height - 1)) : 0;
        fillRect(image, x - line / 2, y, x - line / 2 + line, y + 1, rgb(0, 0, 0));
        int mirrored = width - 1 - x;
        fillRect(image, mirrored - line / 2, y, mirrored - line / 2 + line, y + 1, rgb(0, 0, 0));
    }

    const int corner = std::max(1, std::min(width, height) / 8);
    fillRect(image, 0, 0, corner, corner, rgb(255, 0, 0));
    fillRect(image, width - corner, 0, width, corner, rgb(0, 255, 0));
    fillRect(image, 0, height - corner, corner, height, rgb(0, 0, 255));
    fillRect(image, width - corner, height - corner, width, height, rgb(255, 255, 0));

    const uint32_t kBorder = rgb(255, 255, 255);
    fillRect(image, 0, 0, width, line, kBorder);
    fillRect(image, 0, height - line, width, height, kBorder);
    fillRect(image, 0, 0, line, height, kBorder);
    fillRect(image, width - line, 0, width, height, kBorder);
    return image;
}

}  // namespace sim
}  // namespace tvout
