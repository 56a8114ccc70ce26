/*
 * Builds cast pictures and hand-made PNG byte strings for tests. A PNG is put together chunk by
 * chunk, with no encoder, so its header can claim a size that its data does not back.
 */
#include "CastImages.h"

namespace tvout {
namespace test {

namespace {

uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian(std::string* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(char((v >> shift) & 0xFF));
}

void putChunk(std::string* out, const char type[4], const std::string& data) {
    putBigEndian(out, uint32_t(data.size()));
    std::string typed(type, 4);
    typed += data;
    *out += typed;
    // The CRC covers the type and the data but not the length, as PNG requires.
    putBigEndian(out, crc32(typed));
}

}  // namespace

uint32_t coordinateColour(int x, int y) {
    // 0x88 keeps blue above zero and leaves two 3-bit gaps for the high bits: x = 1300, y = 5
    // gives red 0x14, green 0x05, blue 0xD8.
    const uint32_t blue = 0x88u | (uint32_t((x >> 8) & 7) << 4) | uint32_t((y >> 8) & 7);
    return 0xFF000000u | (uint32_t(x & 0xFF) << 16) | (uint32_t(y & 0xFF) << 8) | blue;
}

host::Image coordinateImage(int width, int height) {
    host::Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setArgb(x, y, coordinateColour(x, y));
    return image;
}

std::string pngWithHeader(uint32_t width, uint32_t height, const std::string& idat) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    putBigEndian(&ihdr, width);
    putBigEndian(&ihdr, height);
    // The explicit length keeps the zero bytes, where a plain C string would end.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, deflate, no filter, no interlace
    putChunk(&png, "IHDR", ihdr);
    if (!idat.empty()) putChunk(&png, "IDAT", idat);
    putChunk(&png, "IEND", "");
    return png;
}

std::string bytesOf(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace test
}  // namespace tvout
