#include "host/Image.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "skia/SkPngRead.h"

namespace tvout {
namespace host {

namespace {

// Pictures read from files stay within what the composer could ever show: at most
// 64 MiB of RGBA pixels, as for the platform's decoder (and its sides within
// png::kMaxPngSide, which libpng keeps to).
constexpr uint64_t kMaxPixels = 16ull * 1024 * 1024;

inline uint8_t div255(unsigned v) {
    return static_cast<uint8_t>((v + 128 + ((v + 128) >> 8)) >> 8);
}

void premultiply(uint32_t argb, uint8_t out[4]) {
    const unsigned a = argb >> 24;
    out[0] = div255(((argb >> 16) & 0xFF) * a);
    out[1] = div255(((argb >> 8) & 0xFF) * a);
    out[2] = div255((argb & 0xFF) * a);
    out[3] = static_cast<uint8_t>(a);
}

bool consistent(const Image& image) {
    return !image.empty() && image.rgba.size() == size_t(image.width) * image.height * 4;
}

// Straight (not premultiplied) RGBA of every pixel, as PNG stores colour. A fully
// transparent pixel has no colour left and comes out as 0, 0, 0, 0.
std::vector<uint8_t> straightRgba(const Image& image) {
    std::vector<uint8_t> out(image.rgba);
    for (size_t i = 0; i < out.size(); i += 4) {
        const unsigned a = out[i + 3];
        if (a == 255) continue;
        for (int k = 0; k < 3; ++k)
            out[i + k] = a == 0 ? 0 : uint8_t(std::min(255u, (out[i + k] * 255u + a / 2) / a));
    }
    return out;
}

[[noreturn]] void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void flushNothing(png_structp) {}

bool validDepth(int colourType, int bitDepth) {
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY:
            return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 ||
                   bitDepth == 16;
        case PNG_COLOR_TYPE_PALETTE:
            return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
        case PNG_COLOR_TYPE_RGB:
        case PNG_COLOR_TYPE_GRAY_ALPHA:
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return bitDepth == 8 || bitDepth == 16;
        default:
            return false;
    }
}

// Rows of samples packed as PNG wants them: below 8 bits the first sample in the
// top bits of a byte, 16 bits big-endian.
class RowPacker {
public:
    RowPacker(std::vector<uint8_t>* row, int bitDepth) : mRow(row), mDepth(bitDepth) {}
    // `value` is at the packer's depth already.
    void put(unsigned value) {
        if (mDepth == 16) {
            (*mRow)[mBit / 8] = uint8_t(value >> 8);
            (*mRow)[mBit / 8 + 1] = uint8_t(value);
        } else if (mDepth == 8) {
            (*mRow)[mBit / 8] = uint8_t(value);
        } else {
            const size_t shift = 8 - mDepth - mBit % 8;
            (*mRow)[mBit / 8] |= uint8_t(value << shift);
        }
        mBit += mDepth;
    }
    // An 8-bit sample scaled to the packer's depth, rounded to the nearest level.
    void put8(unsigned sample) {
        if (mDepth == 16)
            put(sample * 257);
        else
            put((sample * ((1u << mDepth) - 1) + 127) / 255);
    }

private:
    std::vector<uint8_t>* mRow;
    int mDepth;
    size_t mBit = 0;
};

struct Palette {
    std::vector<png_color> colours;
    std::vector<png_byte> alpha;
    std::vector<uint8_t> indices;  // one per pixel
};

// The distinct colours in order of first appearance; false when there are more
// than the depth can index.
bool buildPalette(const std::vector<uint8_t>& straight, int bitDepth, Palette* out) {
    std::map<uint32_t, uint8_t> index;
    const size_t limit = size_t(1) << bitDepth;
    out->indices.reserve(straight.size() / 4);
    for (size_t i = 0; i < straight.size(); i += 4) {
        uint32_t key;
        std::memcpy(&key, &straight[i], 4);
        auto it = index.find(key);
        if (it == index.end()) {
            if (index.size() == limit) return false;
            it = index.emplace(key, uint8_t(index.size())).first;
            out->colours.push_back({straight[i], straight[i + 1], straight[i + 2]});
            out->alpha.push_back(straight[i + 3]);
        }
        out->indices.push_back(it->second);
    }
    // tRNS only when some entry is not opaque; it may stop after the last one that is not.
    size_t trans = out->alpha.size();
    while (trans > 0 && out->alpha[trans - 1] == 255) --trans;
    out->alpha.resize(trans);
    return true;
}

unsigned greyOf(const uint8_t* px) { return (px[0] * 77u + px[1] * 150u + px[2] * 29u + 128) >> 8; }

// Packs every row of the image for the colour type and depth; false when the
// image cannot be said in them (a palette of too many colours).
bool packRows(const Image& image, int colourType, int bitDepth, std::vector<uint8_t>* rows,
              size_t* rowBytes, Palette* palette) {
    const std::vector<uint8_t> straight = straightRgba(image);
    if (colourType == PNG_COLOR_TYPE_PALETTE && !buildPalette(straight, bitDepth, palette))
        return false;
    const int channels = colourType == PNG_COLOR_TYPE_RGB_ALPHA    ? 4
                         : colourType == PNG_COLOR_TYPE_RGB        ? 3
                         : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                   : 1;
    *rowBytes = (size_t(image.width) * channels * bitDepth + 7) / 8;
    rows->assign(*rowBytes * image.height, 0);
    std::vector<uint8_t> row(*rowBytes);
    for (int y = 0; y < image.height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        RowPacker pack(&row, bitDepth);
        for (int x = 0; x < image.width; ++x) {
            const size_t i = size_t(y) * image.width + x;
            const uint8_t* px = &straight[i * 4];
            switch (colourType) {
                case PNG_COLOR_TYPE_GRAY:
                    pack.put8(greyOf(px));
                    break;
                case PNG_COLOR_TYPE_PALETTE:
                    pack.put(palette->indices[i]);
                    break;
                case PNG_COLOR_TYPE_GRAY_ALPHA:
                    pack.put8(greyOf(px));
                    pack.put8(px[3]);
                    break;
                default:
                    for (int k = 0; k < channels; ++k) pack.put8(px[k]);
                    break;
            }
        }
        std::copy(row.begin(), row.end(), rows->begin() + size_t(y) * *rowBytes);
    }
    return true;
}

// Everything between setjmp and a libpng error lives in the caller or in libpng,
// so the jump back skips no destructor.
bool writeRows(png_structp png, png_infop info, const Image& image, int colourType, int bitDepth,
               bool interlaced, bool rowAbove, const std::vector<uint8_t>& rows, size_t rowBytes,
               Palette& palette, std::vector<uint8_t>* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, appendBytes, flushNothing);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), bitDepth,
                 colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette.colours.data(), int(palette.colours.size()));
        if (!palette.alpha.empty())
            png_set_tRNS(png, info, palette.alpha.data(), int(palette.alpha.size()), nullptr);
    }
    if (rowAbove) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < image.height; ++y)
            png_write_row(png, rows.data() + size_t(y) * rowBytes);
    png_write_end(png, nullptr);
    return true;
}

bool readRows(png_structp png, png_infop info, FILE* file, Image* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    png::limitPngRead(png);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    if (uint64_t(width) * height > kMaxPixels) return false;
    png::expandPngToRgba(png, info);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) return false;

    out->width = int(width);
    out->height = int(height);
    out->rgba.assign(size_t(width) * height * 4, 0);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, out->rgba.data() + size_t(y) * width * 4, nullptr);
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

Image::Image(int w, int h, uint32_t argb) {
    if (w <= 0 || h <= 0) return;
    width = w;
    height = h;
    rgba.resize(size_t(w) * h * 4);
    uint8_t px[4];
    premultiply(argb, px);
    for (size_t i = 0; i < rgba.size(); i += 4) std::memcpy(&rgba[i], px, 4);
}

uint32_t Image::argb(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const size_t i = (size_t(y) * width + x) * 4;
    if (i + 4 > rgba.size()) return 0;
    return uint32_t(rgba[i + 3]) << 24 | uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 |
           rgba[i + 2];
}

// Takes a colour as the constructor does (straight ARGB) and stores it
// premultiplied; outside the picture it does nothing.
void Image::setArgb(int x, int y, uint32_t argb) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const size_t i = (size_t(y) * width + x) * 4;
    if (i + 4 > rgba.size()) return;
    premultiply(argb, &rgba[i]);
}

// Source-over of premultiplied bytes: d = s + g * (1 - sa), saturated where a
// source is not properly premultiplied. An image whose bytes do not match its
// size gives the bare ground.
Image onGround(const Image& image, uint32_t groundArgb) {
    Image out(image.width, image.height, groundArgb | 0xFF000000u);
    if (!consistent(image)) return out;
    for (size_t i = 0; i < out.rgba.size(); i += 4) {
        const unsigned keep = 255u - image.rgba[i + 3];
        for (int k = 0; k < 3; ++k) {
            const unsigned v = image.rgba[i + k] + (out.rgba[i + k] * keep + 127) / 255;
            out.rgba[i + k] = static_cast<uint8_t>(std::min(255u, v));
        }
    }
    return out;
}

namespace {

// rowAbove: every row filtered against the one above, rather than by libpng's pick
// of the five filters for each row, which takes half of the encoding for files a
// tenth smaller. The decoders' tests encode with the pick, so that every filter
// comes their way.
std::vector<uint8_t> encode(const Image& image, int colourType, int bitDepth, bool interlaced,
                            bool rowAbove) {
    if (!consistent(image) || !validDepth(colourType, bitDepth)) return {};
    std::vector<uint8_t> rows;
    size_t rowBytes = 0;
    Palette palette;
    if (!packRows(image, colourType, bitDepth, &rows, &rowBytes, &palette)) return {};

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> out;
    const bool ok = info && writeRows(png, info, image, colourType, bitDepth, interlaced, rowAbove,
                                      rows, rowBytes, palette, &out);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok) out.clear();
    return out;
}

}  // namespace

std::vector<uint8_t> encodePng(const Image& image, int colourType, int bitDepth, bool interlaced) {
    return encode(image, colourType, bitDepth, interlaced, false);
}

namespace {

// A new file beside `path` for writing, made with O_EXCL so that nothing already
// there under the name, a link least of all, is written through; its name in
// *partial.
FILE* createBeside(const std::string& path, std::string* partial) {
    static std::atomic<unsigned> serial{0};  // two threads may write pictures at once
    for (int attempt = 0; attempt < 100; ++attempt) {
        *partial = path + ".partial-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
        int fd = ::open(partial->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return nullptr;
        FILE* file = ::fdopen(fd, "wb");
        if (!file) {
            ::close(fd);
            std::remove(partial->c_str());
        }
        return file;
    }
    return nullptr;
}

}  // namespace

// Written beside the target and renamed over it, so a failure leaves whatever
// was there before and never a part of a picture.
bool writePng(const std::string& path, const Image& image) {
    const std::vector<uint8_t> bytes = encode(image, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, true);
    if (bytes.empty()) return false;
    std::string partial;
    FILE* file = createBeside(path, &partial);
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fclose(file) == 0 && ok;
    ok = ok && std::rename(partial.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(partial.c_str());
    return ok;
}

namespace {

// Only a regular file is read: the open does not wait for a FIFO's writer, and a
// FIFO or a device, which might never end, is refused.
FILE* openRegularFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    FILE* file = nullptr;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) file = ::fdopen(fd, "rb");
    if (!file) ::close(fd);
    return file;
}

}  // namespace

bool readPng(const std::string& path, Image* image) {
    if (!image) return false;
    FILE* file = openRegularFile(path);
    if (!file) return false;
    png_byte signature[8];
    if (std::fread(signature, 1, sizeof signature, file) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        std::fclose(file);
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    Image decoded;
    const bool ok = info && readRows(png, info, file, &decoded);
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    std::fclose(file);
    if (!ok) return false;
    for (size_t i = 0; i < decoded.rgba.size(); i += 4) {
        const unsigned a = decoded.rgba[i + 3];
        if (a == 255) continue;
        for (int k = 0; k < 3; ++k) decoded.rgba[i + k] = div255(decoded.rgba[i + k] * a);
    }
    *image = std::move(decoded);
    return true;
}

std::string pngSizeRefusal(const std::string& path) {
    FILE* file = openRegularFile(path);
    if (!file) return "";
    // The signature, then IHDR, which a PNG must have first: its length, its type,
    // and the width and height, big-endian.
    png_byte head[24];
    const bool whole = std::fread(head, 1, sizeof head, file) == sizeof head;
    std::fclose(file);
    if (!whole || png_sig_cmp(head, 0, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return "";
    const png_uint_32 width = png_get_uint_32(head + 16);
    const png_uint_32 height = png_get_uint_32(head + 20);
    // A side of 0 or past 2^31 - 1 is no PNG at all.
    if (width == 0 || height == 0 || width > PNG_UINT_31_MAX || height > PNG_UINT_31_MAX) return "";
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width > png::kMaxPngSide || height > png::kMaxPngSide)
        return size + ": wider or taller than " + std::to_string(png::kMaxPngSide) + " pixels";
    if (uint64_t(width) * height > kMaxPixels)
        return size + ": more than " + std::to_string(kMaxPixels * 4 >> 20) + " MiB of RGBA pixels";
    return "";
}

}  // namespace host
}  // namespace tvout
