/*
 * Keeps a bitmap's shape and pixel pointer, shares allocated pixels between copies through an
 * atomic count, and erases 32-bit pixels. setConfig has to come first, since it drops whatever
 * pixels were there; allocPixels or setPixels then supplies memory for that shape. An erase is
 * offered to the deferral code, and eraseNow writes it only when that declines. getPixels, and the
 * addresses built on it, end a deferred erase before handing out memory.
 */
#include "SkBitmap.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "SkColorPriv.h"
#include "SkGfxJournal.h"
#include "pixels/DeferredErase.h"

// Allocated pixels and the number of bitmaps pointing at them.
struct SkBitmap::PixelStorage {
    // Starts at 1 for the bitmap that allocated the block. Atomic, so copies of one bitmap may be
    // made and destroyed on different threads.
    std::atomic<int32_t> refs{1};
    void* pixels = nullptr;
};

namespace {

// Bytes of `width` pixels of the config; -1 for a config without pixels.
int64_t minRowBytes(SkBitmap::Config config, int64_t width) {
    switch (config) {
        case SkBitmap::kA1_Config:
            // One bit a pixel, rounded up to whole bytes: a width of 9 gives (9 + 7) / 8 = 2.
            return (width + 7) / 8;
        case SkBitmap::kA8_Config:
        case SkBitmap::kIndex8_Config:
            return width;
        case SkBitmap::kRGB_565_Config:
        case SkBitmap::kARGB_4444_Config:
            return width * 2;
        case SkBitmap::kARGB_8888_Config:
            return width * 4;
        default:
            return -1;
    }
}

bool allBytesEqual(const uint8_t p[4]) { return p[0] == p[1] && p[1] == p[2] && p[2] == p[3]; }

// Fills `length` bytes with the 4-byte pattern by doubling copies from the start.
void fillPattern(uint8_t* dst, size_t length, const uint8_t pattern[4]) {
    // For a length of 20, filled goes 4, 8, 16, 20. It stays a multiple of 4 until the last copy,
    // so the pattern keeps its phase, and n never exceeds filled, so memcpy's source and target
    // don't overlap.
    size_t filled = length < 4 ? length : 4;
    std::memcpy(dst, pattern, filled);
    while (filled < length) {
        size_t n = filled < length - filled ? filled : length - filled;
        std::memcpy(dst + filled, dst, n);
        filled += n;
    }
}

}  // namespace

SkBitmap::SkBitmap()
    : fConfig(kNo_Config),
      fWidth(0),
      fHeight(0),
      fRowBytes(0),
      fOpaque(false),
      fPixels(nullptr),
      fOwned(nullptr),
      fLockCount(0) {}

SkBitmap::SkBitmap(const SkBitmap& other)
    : fConfig(other.fConfig),
      fWidth(other.fWidth),
      fHeight(other.fHeight),
      fRowBytes(other.fRowBytes),
      fOpaque(other.fOpaque),
      fPixels(other.fPixels),
      fOwned(other.fOwned),
      fLockCount(0) {
    // The other bitmap still holds its own reference here, so the block can't be freed before this
    // one is added.
    if (fOwned) fOwned->refs.fetch_add(1);
}

SkBitmap& SkBitmap::operator=(const SkBitmap& other) {
    if (this == &other) return *this;
    // Take the new reference before dropping the old: other may share our block.
    if (other.fOwned) other.fOwned->refs.fetch_add(1);
    // Must run before the fields are copied: it clears fOwned, and fPixels when the pixels were
    // owned. The lock count is left alone, as it belongs to this object and not to the pixels.
    freeOwned();
    fConfig = other.fConfig;
    fWidth = other.fWidth;
    fHeight = other.fHeight;
    fRowBytes = other.fRowBytes;
    fOpaque = other.fOpaque;
    fPixels = other.fPixels;
    fOwned = other.fOwned;
    return *this;
}

SkBitmap::~SkBitmap() { freeOwned(); }

void SkBitmap::freeOwned() {
    // fetch_sub returns the count from before the subtraction, so 1 means this was the last bitmap
    // on the block.
    if (fOwned && fOwned->refs.fetch_sub(1) == 1) {
        std::free(fOwned->pixels);
        delete fOwned;
    }
    // Pixels that were only borrowed keep their pointer here; callers overwrite it themselves.
    if (fOwned) fPixels = nullptr;
    fOwned = nullptr;
}

void SkBitmap::setConfig(Config config, int width, int height, int rowBytes) {
    if (SkGfxJournal::on()) {
        SkGfxJournal::record("SkBitmap::setConfig(" + std::to_string(static_cast<int>(config)) +
                             ", " + std::to_string(width) + ", " + std::to_string(height) + ", " +
                             std::to_string(rowBytes) + ")");
    }
    // Comes before the checks, so a refused configuration leaves the bitmap empty. It also clears
    // the opaque flag, so setIsOpaque has to follow setConfig.
    reset();
    int64_t minRow = minRowBytes(config, width);
    int64_t row = rowBytes == 0 ? minRow : rowBytes;
    // A 100-pixel kARGB_8888_Config row needs 400 bytes: rowBytes 0 becomes 400, while 399 or a
    // negative value is refused. The upper limit keeps the cast to int below exact.
    if (width < 0 || height < 0 || minRow < 0 || row < minRow || row > INT32_MAX) return;
    fConfig = config;
    fWidth = width;
    fHeight = height;
    fRowBytes = static_cast<int>(row);
}

void SkBitmap::setIsOpaque(bool opaque) {
    if (SkGfxJournal::on())
        SkGfxJournal::record(std::string("SkBitmap::setIsOpaque(") + (opaque ? "true" : "false") +
                             ")");
    fOpaque = opaque;
}

void SkBitmap::setPixels(void* pixels, SkColorTable* ctable) {
    if (SkGfxJournal::on()) {
        SkGfxJournal::record("SkBitmap::setPixels(" + SkGfxJournal::address(pixels) + ", " +
                             (ctable ? "table" : "null") + ")");
    }
    freeOwned();
    fPixels = pixels;
}

bool SkBitmap::allocPixels() {
    if (fConfig == kNo_Config || fWidth <= 0 || fHeight <= 0) return false;
    // Widened before multiplying, so the product can't wrap. A 4096 by 4096 bitmap at 4 bytes a
    // pixel comes to exactly kMaxAllocBytes and is still allowed.
    uint64_t bytes = static_cast<uint64_t>(fRowBytes) * static_cast<uint64_t>(fHeight);
    if (bytes > kMaxAllocBytes) return false;
    PixelStorage* storage = new (std::nothrow) PixelStorage;
    if (!storage) return false;
    storage->pixels = std::calloc(1, static_cast<size_t>(bytes));
    if (!storage->pixels) {
        delete storage;
        return false;
    }
    // The old pixels go only once the new ones exist, so each failure above leaves the bitmap as
    // it was.
    freeOwned();
    fOwned = storage;
    fPixels = storage->pixels;
    return true;
}

void SkBitmap::reset() {
    freeOwned();
    fConfig = kNo_Config;
    fWidth = 0;
    fHeight = 0;
    fRowBytes = 0;
    fOpaque = false;
    fPixels = nullptr;
}

void SkBitmap::eraseARGB(U8CPU a, U8CPU r, U8CPU g, U8CPU b) {
    if (SkGfxJournal::on()) {
        SkGfxJournal::record("SkBitmap::eraseARGB(" + std::to_string(a) + ", " + std::to_string(r) +
                             ", " + std::to_string(g) + ", " + std::to_string(b) + ")");
    }
    if (!readyToDraw()) return;
    uint8_t pixel[4];
    SkPremultiplyBytes(a & 0xFF, r & 0xFF, g & 0xFF, b & 0xFF, pixel);
    uint32_t value;
    // Copied as bytes, so the value holds the pixel in memory order whatever the processor's byte
    // order.
    std::memcpy(&value, pixel, 4);
    if (tvout::pixels::deferErase(fPixels, fRowBytes, fWidth, fHeight, value)) return;
    // Done at once, it must still come after any deferred beneath it.
    tvout::pixels::endErases(fPixels, fRowBytes, fWidth, fHeight);
    eraseNow(pixel);
}

// Alpha is the top byte: 0x80FF0000 erases with a = 128, r = 255, g = 0, b = 0.
void SkBitmap::eraseColor(SkColor color) {
    eraseARGB(color >> 24, (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
}

// The erase done at once. It may cover a whole layer, so it must cost what a memset
// costs: one fill over the buffer when rows are contiguous, else one fill per row.
// The bytes between a row's last pixel and the next row are never touched.
void SkBitmap::eraseNow(const uint8_t pixel[4]) {
    uint8_t* base = static_cast<uint8_t*>(fPixels);
    size_t rowLength = static_cast<size_t>(fWidth) * 4;
    bool contiguous = static_cast<size_t>(fRowBytes) == rowLength;
    // A 100 by 50 bitmap with 400-byte rows is one run of 20,000 bytes; with 416-byte rows it is
    // 50 runs of 400.
    size_t runs = contiguous ? 1 : static_cast<size_t>(fHeight);
    size_t runLength = contiguous ? rowLength * static_cast<size_t>(fHeight) : rowLength;

    if (allBytesEqual(pixel)) {
        for (size_t i = 0; i < runs; ++i) std::memset(base + i * fRowBytes, pixel[0], runLength);
        return;
    }
    // Both must be multiples of 4, or some row would start off a 32-bit boundary.
    bool aligned = reinterpret_cast<uintptr_t>(base) % 4 == 0 && fRowBytes % 4 == 0;
    if (aligned) {
        uint32_t value;
        std::memcpy(&value, pixel, 4);  // the pixel's bytes in memory order
        for (size_t i = 0; i < runs; ++i)
            tvout::pixels::fill32(base + i * fRowBytes, value, runLength);
        return;
    }
    // Without that alignment, the first row is built bytewise and then copied down to the others.
    fillPattern(base, rowLength, pixel);
    for (int y = 1; y < fHeight; ++y)
        std::memcpy(base + static_cast<size_t>(y) * fRowBytes, base, rowLength);
}

// A lock and an unlock show the bitmap as a draw of it does, by its size.
void SkBitmap::lockPixels() const {
    if (SkGfxJournal::on())
        SkGfxJournal::record("SkBitmap::lockPixels(" + SkGfxJournal::size(*this) + ")");
    ++fLockCount;
}

void SkBitmap::unlockPixels() const {
    if (SkGfxJournal::on())
        SkGfxJournal::record("SkBitmap::unlockPixels(" + SkGfxJournal::size(*this) + ")");
    // An unlock without a matching lock is ignored, so the count never goes below zero.
    if (fLockCount > 0) --fLockCount;
}

void* SkBitmap::getPixels() const {
    // The caller may touch any row through this pointer, so the erase is ended on all of them.
    tvout::pixels::endErases(fPixels, fRowBytes, fWidth, fHeight);
    return fPixels;
}

bool SkBitmap::readyToDraw() const {
    return fConfig == kARGB_8888_Config && fPixels && fWidth > 0 && fHeight > 0;
}

uint8_t* SkBitmap::getAddr8888(int x, int y) const {
    // Checked before getPixels, so asking for a pixel outside the bitmap doesn't end a deferred
    // erase.
    if (!readyToDraw() || x < 0 || y < 0 || x >= fWidth || y >= fHeight) return nullptr;
    return static_cast<uint8_t*>(getPixels()) + static_cast<size_t>(y) * fRowBytes +
           static_cast<size_t>(x) * 4;
}

SkPMColor* SkBitmap::getAddr32(int x, int y) const {
    return reinterpret_cast<SkPMColor*>(getAddr8888(x, y));
}
