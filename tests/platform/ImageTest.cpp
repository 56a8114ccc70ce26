// Host pictures: premultiplied storage, and PNG files of every colour type.

#include <cstdio>
#include <fstream>

#include "Pixels.h"
#include "PlatformTest.h"

namespace tvout {
namespace test {
namespace {

// Checks a host picture's pixel storage first, then its way through PNG bytes and back. Colours go
// in as straight ARGB and are kept premultiplied, so the round trips compare stored pixels rather
// than the colours first given. Encoded bytes reach the reader as files in the sandbox, written by
// the fixture's helper or by the PNG writer itself. The refusal tests feed in impossible formats,
// mismatched buffers, damaged files and unusable paths, and expect an empty result or false, with
// the caller's picture left as it was.
class ImageTest : public PlatformTest {
protected:
    std::string writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = sandbox() + "/" + name;
        // Opening for output truncates, so a name can be reused for each case. The stream closes
        // on return, which flushes the bytes before the caller reads the path.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
};

TEST_F(ImageTest, ColoursAreStoredPremultiplied) {
    struct Case {
        uint32_t given, stored;
    };
    // Each channel is scaled by alpha/255: in 0x40FF8000 alpha is 64, so red 255 becomes 64 (0x40)
    // and green 128 becomes 32 (0x20). Alpha 0 wipes the colour altogether.
    const Case kCases[] = {
        {0xFF102030, 0xFF102030}, {0x80FFFFFF, 0x80808080}, {0x80FF0000, 0x80800000},
        {0x40FF8000, 0x40402000}, {0x00FFFFFF, 0x00000000}, {0x01FFFFFF, 0x01010101},
    };
    for (const Case& c : kCases) {
        // Filling through the constructor and setting a single pixel must premultiply alike, so
        // each case goes through both.
        host::Image image(3, 2, c.given);
        EXPECT_EQ(24u, image.rgba.size());
        EXPECT_TRUE(BoxIs(image, 0, 0, 3, 2, c.stored)) << "given " << argbText(c.given);
        host::Image one(1, 1);
        one.setArgb(0, 0, c.given);
        EXPECT_TRUE(PixelIs(one, 0, 0, c.stored)) << "setArgb " << argbText(c.given);
    }
    // Bytes in memory order R, G, B, A.
    host::Image image(1, 1, 0xFF102030);
    EXPECT_EQ((std::vector<uint8_t>{0x10, 0x20, 0x30, 0xFF}), image.rgba);
}

TEST_F(ImageTest, OutsideThePictureReadsZeroAndWritesNothing) {
    host::Image image(2, 2, 0xFFFFFFFF);
    // Column 2 is the first one past a width of 2. The colour written is 0 against a white fill,
    // so a stray write inside the picture would show.
    image.setArgb(2, 0, 0);
    image.setArgb(-1, 0, 0);
    EXPECT_TRUE(BoxIs(image, 0, 0, 2, 2, 0xFFFFFFFF));
    EXPECT_EQ(0u, image.argb(2, 0));
    EXPECT_EQ(0u, image.argb(0, -1));
    EXPECT_TRUE(host::Image(0, 5, 0xFFFFFFFF).empty());
    EXPECT_TRUE(host::Image(-3, 5).rgba.empty());
}

TEST_F(ImageTest, WritePngThenReadPngGivesBackEveryPremultipliedPixel) {
    // Every alpha value, with colours that are hard on rounding.
    host::Image image(256, 3);
    // The column is the alpha. Casting before the shift matters: from 128 up, a << 24 would not
    // fit a signed int.
    for (int a = 0; a < 256; ++a) {
        image.setArgb(a, 0, uint32_t(a) << 24 | 0xFFFFFF);
        image.setArgb(a, 1, uint32_t(a) << 24 | 0x7F0180);
        // Red falls as blue rises with alpha: a = 64 gives 0x40BF0040.
        image.setArgb(a, 2, uint32_t(a) << 24 | uint32_t(255 - a) << 16 | uint32_t(a));
    }
    const std::string path = outputPath("image-roundtrip.png");
    ASSERT_TRUE(host::writePng(path, image));
    host::Image read;
    ASSERT_TRUE(host::readPng(path, &read));
    // PNG holds straight alpha, so writing divides by alpha and reading multiplies again. Only the
    // premultiplied result can match: at alpha 0 the given colour is already gone.
    EXPECT_TRUE(SameImage(read, image));
}

// A picture of n colours that the colour type and depth can hold exactly, laid
// out over an odd-sized picture so that packing and interlacing reach partial
// bytes and short passes.
struct EncodeCase {
    // PNG's own numbers: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA. The depth is bits
    // per sample, or per index for a palette.
    int colourType, bitDepth;
    std::vector<uint32_t> colours;
};

std::vector<EncodeCase> encodeCases() {
    const std::vector<uint32_t> opaque = {0xFF000000, 0xFFFFFFFF, 0xFF123456, 0xFFFF0000,
                                          0xFF00FF00, 0xFF0000FF, 0xFF808080};
    const std::vector<uint32_t> withAlpha = {0x00000000, 0xFFFFFFFF, 0x80FF0000, 0x40123456,
                                             0xC000FF00, 0x01FFFFFF, 0xFF0000FF};
    // Low grey depths hold only evenly spaced levels: steps of 0x55 at 2 bits (255 / 3) and 0x11
    // at 4 bits (255 / 15). A palette row may list at most 2^depth colours. A colour outside these
    // limits could not come back exactly.
    return {
        {0, 1, {0xFF000000, 0xFFFFFFFF}},
        {0, 2, {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF}},
        {0, 4, {0xFF000000, 0xFF111111, 0xFF777777, 0xFFEEEEEE, 0xFFFFFFFF}},
        {0, 8, {0xFF000000, 0xFF010101, 0xFF7F7F7F, 0xFFFEFEFE, 0xFFFFFFFF}},
        {0, 16, {0xFF000000, 0xFF010101, 0xFF7F7F7F, 0xFFFFFFFF}},
        {2, 8, opaque},
        {2, 16, opaque},
        {3, 1, {0xFFFF0000, 0x00000000}},
        {3, 2, {0xFFFF0000, 0x00000000, 0x80FFFFFF, 0xFF00FF00}},
        {3, 4, withAlpha},
        {3, 8, opaque},
        {4, 8, {0x00000000, 0xFFFFFFFF, 0x80FFFFFF, 0x407F7F7F, 0xFF202020}},
        {4, 16, {0x00000000, 0xFFFFFFFF, 0x80FFFFFF, 0x407F7F7F, 0xFF202020}},
        {6, 8, withAlpha},
        {6, 16, withAlpha},
    };
}

TEST_F(ImageTest, EncodePngWritesTheAskedTypeAndDepthAndReadsBackExactly) {
    for (bool interlaced : {false, true}) {
        for (const EncodeCase& c : encodeCases()) {
            const std::string name = "type " + std::to_string(c.colourType) + " depth " +
                                     std::to_string(c.bitDepth) + (interlaced ? " interlaced" : "");
            // At 1 bit a row of 7 pixels leaves one bit of its byte unused, and interlacing 7 by 5
            // gives a first and a second pass of one pixel each.
            host::Image image(7, 5);
            for (int i = 0; i < 35; ++i)
                image.setArgb(i % 7, i / 7, c.colours[i % c.colours.size()]);

            std::vector<uint8_t> png = host::encodePng(image, c.colourType, c.bitDepth, interlaced);
            // The checks below index up to byte 28, so a short result has to stop the test here.
            ASSERT_GT(png.size(), 29u) << name;
            // IHDR follows the 8-byte signature: depth, type and interlace at 24, 25, 28.
            EXPECT_EQ(c.bitDepth, png[24]) << name;
            EXPECT_EQ(c.colourType, png[25]) << name;
            EXPECT_EQ(interlaced ? 1 : 0, png[28]) << name;

            host::Image read;
            ASSERT_TRUE(host::readPng(writeBytes("case.png", png), &read)) << name;
            EXPECT_TRUE(SameImage(read, image)) << name;
        }
    }
}

TEST_F(ImageTest, EncodePngRefusesWhatTheTypeCannotHold) {
    host::Image image(4, 4, 0xFF000000);
    // Sixteen distinct opaque greys: the largest channel is 15 * 0x0F = 0xE1, so no channel
    // carries into the next.
    for (int i = 0; i < 16; ++i) image.setArgb(i % 4, i / 4, 0xFF000000 | uint32_t(i) * 0x0F0F0F);
    struct Case {
        int colourType, bitDepth;
        const char* why;
    };
    // The first six pairs are ones PNG does not define, whatever the picture holds. The last is a
    // valid pair that fails only because 16 colours exceed 2^2 entries.
    const Case kCases[] = {
        {2, 4, "RGB below 8 bits"},
        {6, 1, "RGBA below 8 bits"},
        {4, 2, "grey+alpha below 8 bits"},
        {3, 16, "palette of 16 bits"},
        {0, 3, "no such depth"},
        {1, 8, "no such type"},
        {3, 2, "16 colours in a 4-entry palette"},
    };
    for (const Case& c : kCases)
        EXPECT_TRUE(host::encodePng(image, c.colourType, c.bitDepth).empty()) << c.why;
    EXPECT_FALSE(host::encodePng(image, 3, 4).empty()) << "16 colours fit 4 bits";
    EXPECT_TRUE(host::encodePng(host::Image(), 6, 8).empty()) << "an empty picture";
    host::Image broken(2, 2);
    // A 2 by 2 picture needs 16 bytes, so 3 contradict its width and height.
    broken.rgba.resize(3);
    EXPECT_TRUE(host::encodePng(broken).empty()) << "bytes that do not match the size";
    EXPECT_FALSE(host::writePng(sandbox() + "/broken.png", broken));
}

TEST_F(ImageTest, ReadPngRefusesWhatIsNotAWholePngAndLeavesThePicture) {
    std::vector<uint8_t> good = host::encodePng(host::Image(9, 9, 0xFF336699));
    ASSERT_FALSE(good.empty());
    std::vector<uint8_t> truncated(good.begin(), good.begin() + long(good.size() / 2));
    std::vector<uint8_t> badCrc = good;
    // XOR with 0xFF changes the byte whatever its value. The CRC takes bytes 29 to 32, so the
    // header fields stay intact and only the checksum is wrong.
    badCrc[30] ^= 0xFF;  // inside IHDR's CRC
    struct Case {
        const char* why;
        std::string path;
    };
    // The files are written while this table is built, except the missing one. The text is ten
    // bytes, longer than the 8-byte signature, so it is wrong by content and not merely short.
    const Case kCases[] = {
        {"missing", sandbox() + "/missing.png"},
        {"empty", writeBytes("empty.png", {})},
        {"not a PNG", writeBytes("text.png", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l'})},
        {"cut in half", writeBytes("truncated.png", truncated)},
        {"damaged header", writeBytes("crc.png", badCrc)},
    };
    for (const Case& c : kCases) {
        // A fresh white pixel for each case, so a change made by one failed read cannot carry over
        // to the next.
        host::Image image(1, 1, 0xFFFFFFFF);
        EXPECT_FALSE(host::readPng(c.path, &image)) << c.why;
        EXPECT_EQ(1, image.width) << c.why;
        EXPECT_TRUE(PixelIs(image, 0, 0, 0xFFFFFFFF)) << c.why;
    }
    // The file is intact here, so the null destination alone has to cause the refusal.
    EXPECT_FALSE(host::readPng(writeBytes("good.png", good), nullptr));
}

TEST_F(ImageTest, WritePngFailsWithoutTouchingAnUnwritablePlace) {
    EXPECT_FALSE(
        host::writePng(sandbox() + "/no/such/folder/x.png", host::Image(2, 2, 0xFF000000)));
    EXPECT_FALSE(host::writePng(sandbox() + "/empty.png", host::Image()));
    // The stream opens only if the file exists, so this shows that refusing an empty picture
    // leaves no file behind.
    EXPECT_FALSE(std::ifstream(sandbox() + "/empty.png").good());
}

}  // namespace
}  // namespace test
}  // namespace tvout
