// SkImageDecoder on PNG: every colour type and depth to premultiplied RGBA, and
// refusal of every kind of bad file without a crash and within bounded memory.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Pixels.h"
#include "PlatformTest.h"
#include "host/Image.h"
#include "skia/SkBitmap.h"
#include "skia/SkImageDecoder.h"
#include "skia/SkStream.h"

namespace tvout {
namespace test {
namespace {

using Bytes = std::vector<uint8_t>;

// A stream over bytes in memory.
class MemoryStream : public SkStream {
public:
    explicit MemoryStream(Bytes bytes) : mBytes(std::move(bytes)) {}
    // Gives what is left when fewer than size bytes remain, and 0 at the end. mPos never passes
    // the size, so the subtraction cannot wrap. A null buffer copies nothing but still moves the
    // position, which makes such a read a skip.
    size_t read(void* buffer, size_t size) override {
        size_t n = std::min(size, mBytes.size() - mPos);
        if (buffer && n) std::memcpy(buffer, mBytes.data() + mPos, n);
        mPos += n;
        return n;
    }
    // The tests hand one stream to the factory and then to several decodes, so it has to be able
    // to start again from byte 0.
    bool rewind() override {
        mPos = 0;
        return true;
    }

private:
    Bytes mBytes;
    size_t mPos = 0;
};

// Straight ARGB colours of every kind of alpha; images pick from the first n.
const uint32_t kColours[] = {0xFF000000, 0xFFFFFFFF, 0x80FF0000, 0x00000000,
                             0xFF00FF00, 0x400000FF, 0xFF123456, 0xC0ABCDEF};

// Each row shifts the colour sequence by three, so neighbouring rows differ. With 8 colours the
// pixel at (6, 1) takes index (6 + 3) % 8 = 1, opaque white. colours must be from 1 to 8, the
// length of kColours.
host::Image pattern(int width, int height, int colours) {
    host::Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setArgb(x, y, kColours[(x + 3 * y) % colours]);
    return image;
}

// Copies row by row through getAddr8888, so the bitmap's rows need not lie end to end, while the
// image's do. The bytes are taken unchanged, hence premultiplied. The bitmap must hold pixels.
host::Image toImage(const SkBitmap& bitmap) {
    host::Image image(bitmap.width(), bitmap.height());
    for (int y = 0; y < bitmap.height(); ++y)
        std::memcpy(&image.rgba[static_cast<size_t>(y) * bitmap.width() * 4],
                    bitmap.getAddr8888(0, y), static_cast<size_t>(bitmap.width()) * 4);
    return image;
}

// The CRC-32 that PNG puts after each chunk, worked out bit by bit without a table: it starts from
// all ones and is inverted at the end.
uint32_t crc32(const uint8_t* data, size_t length) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied only when a 1 is shifted out.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Most significant byte first, as PNG stores its integers: 13 becomes 00 00 00 0D.
void put32(Bytes* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts the data alone, but the CRC covers type and data together, so both are joined
// in typed before it is taken. An empty chunk such as IEND still takes 12 bytes.
void appendChunk(Bytes* png, const char type[4], const Bytes& data) {
    put32(png, static_cast<uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png->insert(png->end(), typed.begin(), typed.end());
    put32(png, crc32(typed.data(), typed.size()));
}

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A file with the given header, a little deflated data and an end.
Bytes craftedPng(uint32_t width, uint32_t height, int depth = 8, int colourType = 6) {
    // Sizes, depth and colour type go in unchecked and the chunk CRCs are right, so a decoder that
    // refuses such a header does so for its values and not for a damaged chunk.
    Bytes png(kSignature, kSignature + 8);
    Bytes header;
    put32(&header, width);
    put32(&header, height);
    header.insert(header.end(),
                  {static_cast<uint8_t>(depth), static_cast<uint8_t>(colourType), 0, 0, 0});
    appendChunk(&png, "IHDR", header);
    // The data is the same whatever size the header claims, so a file claiming 100000 by 100000 is
    // still under a hundred bytes.
    appendChunk(&png, "IDAT", {0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01});
    appendChunk(&png, "IEND", {});
    return png;
}

// Where each chunk's data ends, by type, in a well-formed file.
size_t endOfLastIdat(const Bytes& png) {
    // Walks the chunks from just after the signature. The result is the offset one past the last
    // IDAT's data, where its CRC begins, or 0 when there is no IDAT.
    size_t at = 8, end = 0;
    // 12 is a chunk's fixed part: 4 bytes of length, 4 of type and 4 of CRC.
    while (at + 12 <= png.size()) {
        uint32_t length =
            (uint32_t(png[at]) << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) end = at + 8 + length;
        // The 13-byte IHDR at offset 8, for instance, leads to 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    return end;
}

// Gives the tests two routes from the same bytes to pixels, the decoder under test and the host's
// reader, so that one can be checked against the other.
class DecoderPngTest : public PlatformTest {
protected:
    // Factory, then decode, as the library does; false when either refuses.
    bool decode(const Bytes& bytes, SkBitmap* out,
                SkImageDecoder::Mode mode = SkImageDecoder::kDecodePixels_Mode) {
        // The factory reads from the stream before the decoder does, and both get the same one, so
        // decoding works only if the position is put back in between.
        MemoryStream stream(bytes);
        std::unique_ptr<SkImageDecoder> decoder(SkImageDecoder::Factory(&stream));
        return decoder && decoder->decode(&stream, out, SkBitmap::kARGB_8888_Config, mode, false);
    }
    // The composer's own PNG reader, as an independent account of what the file holds.
    host::Image readBack(const Bytes& bytes) {
        std::string path = sandbox() + "/reference.png";
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before readPng opens it. The name is fixed, and each call replaces
        // the last reference.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        host::Image image;
        EXPECT_TRUE(host::readPng(path, &image));
        return image;
    }
};

// Each case is checked against the host's reader. Those whose format can hold the source's colours
// and alpha are also checked against the source; grey loses colour and RGB loses alpha, so they
// are not.
TEST_F(DecoderPngTest, DecodesEveryColourTypeAndDepthToPremultipliedRgba) {
    struct Case {
        const char* name;
        int colourType, depth, colours;
        bool lossless;  // the decoded image is the source image
    };
    const Case kCases[] = {
        {"grey 1", 0, 1, 2, false},
        {"grey 2", 0, 2, 8, false},
        {"grey 4", 0, 4, 8, false},
        {"grey 8", 0, 8, 8, false},
        {"grey 16", 0, 16, 8, false},
        {"grey+alpha 8", 4, 8, 8, false},
        {"grey+alpha 16", 4, 16, 8, false},
        {"RGB 8", 2, 8, 8, false},
        {"RGB 16", 2, 16, 8, false},
        {"palette 1 with tRNS", 3, 1, 4, false},
        {"palette 2 with tRNS", 3, 2, 4, true},
        {"palette 4 with tRNS", 3, 4, 8, true},
        {"palette 8 with tRNS", 3, 8, 8, true},
        {"palette 8 opaque", 3, 8, 2, true},
        {"RGBA 8", 6, 8, 8, true},
        {"RGBA 16", 6, 16, 8, true},
    };
    for (const Case& c : kCases) {
        // Sixteen formats, each plain and interlaced, make 32 files. A width of 13 leaves rows of
        // 1, 2 and 4 bits ending inside a byte: 13 one-bit pixels fill one byte and 5 bits of the
        // next.
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.name << (interlaced ? ", interlaced" : ""));
            // 1-bit palettes index two colours; the source gets what the file can say.
            host::Image source = pattern(13, 7, c.colourType == 3 && c.depth == 1 ? 2 : c.colours);
            Bytes png = host::encodePng(source, c.colourType, c.depth, interlaced);
            ASSERT_FALSE(png.empty());
            SkBitmap bitmap;
            ASSERT_TRUE(decode(png, &bitmap));
            ASSERT_EQ(SkBitmap::kARGB_8888_Config, bitmap.config());
            ASSERT_EQ(13, bitmap.width());
            ASSERT_EQ(7, bitmap.height());
            host::Image decoded = toImage(bitmap);
            EXPECT_TRUE(SameImage(decoded, readBack(png)));
            if (c.lossless) {
                EXPECT_TRUE(SameImage(decoded, source, 1));
            }
        }
    }
}

TEST_F(DecoderPngTest, BoundsModeSetsOnlyTheSize) {
    SkBitmap bitmap;
    ASSERT_TRUE(
        decode(host::encodePng(pattern(13, 7, 3)), &bitmap, SkImageDecoder::kDecodeBounds_Mode));
    EXPECT_EQ(13, bitmap.width());
    EXPECT_EQ(7, bitmap.height());
    // Success with a size but no pixels: bounds mode must not allocate.
    EXPECT_TRUE(bitmap.isNull());
}

// Tests both sides of the limit, and the refusal for width and height alike. One-pixel strips keep
// the images small: 16384 by 1 is 64 KiB of pixels.
TEST_F(DecoderPngTest, SidesUpTo16384AreDecodedAndLongerOnesRefused) {
    SkBitmap bitmap;
    EXPECT_TRUE(decode(host::encodePng(host::Image(16384, 1, 0xFF336699)), &bitmap));
    EXPECT_EQ(16384, bitmap.width());
    // The last pixel of the row shows that the whole width was decoded, not just reported.
    EXPECT_TRUE(PixelIs(toImage(bitmap), 16383, 0, 0xFF336699));
    SkBitmap refused;
    EXPECT_FALSE(decode(host::encodePng(host::Image(16385, 1, 0xFF336699)), &refused));
    EXPECT_FALSE(decode(host::encodePng(host::Image(1, 16385, 0xFF336699)), &refused));
}

// On Linux ru_maxrss is in kilobytes. It is a high-water mark that never falls, so the difference
// of two calls is growth above the earlier peak.
long peakKilobytes() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(DecoderPngTest, BadFilesGetNoDecoderOrAFailedDecodeWithinBoundedMemory) {
    Bytes good = host::encodePng(pattern(13, 7, 8));
    Bytes badHeaderCrc = good;
    badHeaderCrc[20] ^= 0x01;  // a byte of the width: the header's CRC no longer matches
    Bytes badDataCrc = good;
    // The offset is one past the data, so this byte is the third from its end, within the checksum
    // that closes a zlib stream. The header stays intact, which is why bounds mode still succeeds.
    badDataCrc[endOfLastIdat(good) - 3] ^= 0xFF;
    Bytes notPng = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0};

    struct Case {
        const char* name;
        Bytes bytes;
        bool decoder;  // the factory finds a decoder for it
        bool bounds;   // its header is sound, so bounds mode gives the size
    };
    // The factory goes by the signature: seven of its bytes get no decoder, all eight do, even
    // with nothing after them. 4096 by 4097 keeps both sides under 16384, but at 4 bytes a pixel
    // needs 64 MiB plus one row of 16 KiB, so it tests the limit on total size apart from the
    // limit on sides.
    const Case kCases[] = {
        {"empty", {}, false, false},
        {"not a PNG", notPng, false, false},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'p', 'n', 'g', '\n'}, false, false},
        {"signature cut short", Bytes(kSignature, kSignature + 7), false, false},
        {"signature alone", Bytes(kSignature, kSignature + 8), true, false},
        {"header CRC wrong", badHeaderCrc, true, false},
        {"image data corrupt", badDataCrc, true, true},
        {"image data not deflate", craftedPng(13, 7), true, true},
        {"header claims 100000 by 100000", craftedPng(100000, 100000), true, false},
        {"header claims 16385 by 1", craftedPng(16385, 1), true, false},
        {"header claims just over 64 MiB", craftedPng(4096, 4097), true, false},
        {"header claims 2^31 - 1 square", craftedPng(0x7FFFFFFF, 0x7FFFFFFF), true, false},
        {"width 0", craftedPng(0, 7), true, false},
        {"bit depth 3", craftedPng(13, 7, 3, 2), true, false},
        {"colour type 5", craftedPng(13, 7, 8, 5), true, false},
    };
    // Taken after the files are built, so that their own memory does not count as growth.
    const long before = peakKilobytes();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream(c.bytes);
        std::unique_ptr<SkImageDecoder> decoder(SkImageDecoder::Factory(&stream));
        EXPECT_EQ(c.decoder, decoder != nullptr);
        if (!decoder) continue;
        // One decoder serves both modes in turn on the same stream, so the second decode must
        // start from the beginning again.
        SkBitmap bounds, pixels;
        EXPECT_EQ(c.bounds, decoder->decode(&stream, &bounds, SkBitmap::kARGB_8888_Config,
                                            SkImageDecoder::kDecodeBounds_Mode, false));
        // No file in the table may give pixels, not even those whose header is sound.
        EXPECT_FALSE(decoder->decode(&stream, &pixels, SkBitmap::kARGB_8888_Config,
                                     SkImageDecoder::kDecodePixels_Mode, false));
        EXPECT_TRUE(pixels.isNull());
        EXPECT_EQ(0, pixels.width());
    }
    // Filling the pixels of the 4096 by 4097 case would by itself take more than 64 MiB and break
    // this bound.
    EXPECT_LT(peakKilobytes() - before, 32 * 1024) << "peak memory grew by more than 32 MiB";
}

TEST_F(DecoderPngTest, AFileCutAnywhereBeforeItsImageDataEndsFailsToDecode) {
    Bytes good = host::encodePng(pattern(13, 7, 8), 6, 8, true);
    const size_t dataEnd = endOfLastIdat(good);
    // Signature, IHDR and the start of an IDAT come to 8 + 25 + 8 = 41 bytes. Without an IDAT
    // dataEnd would be 0, and the loop below would check nothing.
    ASSERT_GT(dataEnd, 40u);
    for (size_t cut = 0; cut < good.size(); ++cut) {
        Bytes cutShort(good.begin(), good.begin() + static_cast<long>(cut));
        SkBitmap bitmap;
        bool ok = decode(cutShort, &bitmap);
        // Later cuts lose only what follows the image data, such as the last CRC and IEND. They
        // are still decoded, but either result is accepted.
        if (cut < dataEnd) {
            EXPECT_FALSE(ok) << "cut after " << cut << " of " << good.size() << " bytes";
        }
    }
}

TEST_F(DecoderPngTest, AFailedDecodeLeavesTheBitmapAsItWas) {
    SkBitmap bitmap;
    bitmap.setConfig(SkBitmap::kARGB_8888_Config, 2, 2);
    ASSERT_TRUE(bitmap.allocPixels());
    // Comparing the address later shows that the bitmap kept this very allocation, not just an
    // equal size.
    void* pixels = bitmap.getPixels();
    EXPECT_FALSE(decode(craftedPng(100000, 100000), &bitmap));
    EXPECT_EQ(pixels, bitmap.getPixels());
    EXPECT_EQ(2, bitmap.width());
}

TEST_F(DecoderPngTest, AnArmedDecoderFaultGivesNoDecoderAndRewindsTheStream) {
    MemoryStream stream(host::encodePng(pattern(3, 3, 2)));
    // Once means that the first factory call uses up the fault; the second, below, has to find a
    // decoder again.
    host::setFault(host::FaultPoint::Decoder, host::FaultMode::Once);
    EXPECT_EQ(nullptr, SkImageDecoder::Factory(&stream));
    uint8_t head[8];
    // Reading the signature here proves the rewind. It also leaves the stream at byte 8, so the
    // next factory call has to go back to the start by itself.
    ASSERT_EQ(8u, stream.read(head, 8));
    EXPECT_EQ(0, std::memcmp(head, kSignature, 8));
    std::unique_ptr<SkImageDecoder> decoder(SkImageDecoder::Factory(&stream));
    ASSERT_NE(nullptr, decoder);
    SkBitmap bitmap;
    EXPECT_TRUE(decoder->decode(&stream, &bitmap, SkBitmap::kARGB_8888_Config,
                                SkImageDecoder::kDecodePixels_Mode, false));
    // A null stream or a null bitmap is refused with an ordinary failure, even by a decoder that
    // has just worked.
    EXPECT_EQ(nullptr, SkImageDecoder::Factory(nullptr));
    EXPECT_FALSE(decoder->decode(nullptr, &bitmap, SkBitmap::kARGB_8888_Config,
                                 SkImageDecoder::kDecodePixels_Mode, false));
    EXPECT_FALSE(decoder->decode(&stream, nullptr, SkBitmap::kARGB_8888_Config,
                                 SkImageDecoder::kDecodePixels_Mode, false));
}

TEST_F(DecoderPngTest, TheResultIsJournalledAndNothingOfTheDecodersInsides) {
    SkBitmap bitmap;
    // Drops whatever was recorded before, since ElementsAre below wants exactly these four entries
    // in this order. A successful decode is recorded with its size, a failed one without.
    journal().clear();
    EXPECT_TRUE(decode(host::encodePng(pattern(301, 201, 8)), &bitmap));
    EXPECT_FALSE(decode(craftedPng(13, 7), &bitmap));
    EXPECT_THAT(journal().gfxCalls(), ::testing::ElementsAre("SkImageDecoder::Factory = png",
                                                             "SkImageDecoder::decode = 1 (301x201)",
                                                             "SkImageDecoder::Factory = png",
                                                             "SkImageDecoder::decode = 0"));
}

// A file that cannot be opened gives empty bytes and no error here; the cost test catches that by
// asking for more than 40 bytes.
Bytes corpusFile(const std::string& name) {
    std::ifstream in(TVOUT_SOURCE_DIR "/fuzz/corpus/castimage/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string bytes = s.str();
    return Bytes(bytes.begin(), bytes.end());
}

// The seed's picture behind 1000 copies of its first text chunk: a file of 1 MB
// whose text inflates to 1 GB.
Bytes thousandTextChunks() {
    const Bytes seed = corpusFile("text-chunks.png");
    // Splits the seed in three: head has the signature and the chunks before the first zTXt, text
    // has that chunk, and tail has the other chunks after it. Further zTXt chunks are dropped.
    size_t at = 8;
    Bytes head(seed.begin(), seed.begin() + 8), text, tail;
    while (at + 12 <= seed.size()) {
        const uint32_t length =
            (uint32_t(seed[at]) << 24) | (seed[at + 1] << 16) | (seed[at + 2] << 8) | seed[at + 3];
        // The whole chunk with its length and CRC, so each copy is valid as it stands.
        const Bytes chunk(seed.begin() + at, seed.begin() + at + 12 + length);
        if (std::memcmp(&seed[at + 4], "zTXt", 4) != 0)
            (text.empty() ? head : tail)
                .insert((text.empty() ? head : tail).end(), chunk.begin(), chunk.end());
        else if (text.empty())
            text = chunk;
        at += 12 + length;
    }
    Bytes png = head;
    // Putting the copies between head and tail keeps IHDR first and IEND last.
    for (int i = 0; i < 1000; ++i) png.insert(png.end(), text.begin(), text.end());
    png.insert(png.end(), tail.begin(), tail.end());
    return png;
}

// What one decode costs, in a child process of its own: its peak memory and CPU
// time, and whether it decoded.
struct DecodeCost {
    bool decoded = false;
    long peakKilobytes = 0;
    double cpuSeconds = 0;
};

DecodeCost costOf(const std::function<bool()>& decode) {
    DecodeCost cost;
    const pid_t child = fork();
    // The child reports through its exit code alone, 0 for decoded and 1 for not. _exit skips the
    // exit handlers and stdio buffers inherited from the test process, which would otherwise run
    // or be written twice.
    if (child == 0) _exit(decode() ? 0 : 1);
    int status = 0;
    struct rusage usage {};
    // wait4 gives the usage of this one child, so earlier decodes and the test process's own peak
    // do not mix with it.
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        ADD_FAILURE() << "no child to decode in";
        return cost;
    }
    // A refused file still exits normally with 1, so only a crash or a kill fails here.
    EXPECT_TRUE(WIFEXITED(status)) << "the decode ended by a signal";
    cost.decoded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    cost.peakKilobytes = usage.ru_maxrss;
    // User and system time together; the microseconds are divided by 1e6 to add as fractions of a
    // second.
    cost.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                      (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return cost;
}

// Both of the platform's PNG readers on the files that made them allocate what a
// chunk claims (2 GB for 44 bytes) and inflate text nobody reads (seconds).
TEST_F(DecoderPngTest, ClaimedLengthsAndTextChunksCostNeitherMemoryNorTime) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool decodes;
    };
    const Case kCases[] = {
        {"claim-2g.png", corpusFile("claim-2g.png"), false},
        {"1000 text chunks", thousandTextChunks(), true},
    };
    const std::string path = "/data/video_player_tarvisle_cast.png";
    for (const Case& c : kCases) {
        // Stops the test when a corpus file could not be read, as an empty file would be refused
        // cheaply and seem to pass.
        ASSERT_GT(c.bytes.size(), 40u) << c.name;
        writeDeviceFile(path, std::string(c.bytes.begin(), c.bytes.end()));
        // Both readers take the same file and count as decoding only when the picture is 4 wide,
        // so success with a wrong image does not pass.
        const std::function<bool()> kReaders[] = {
            [&] {
                SkFILEStream* stream = new SkFILEStream(path.c_str());
                std::unique_ptr<SkImageDecoder> decoder(SkImageDecoder::Factory(stream));
                SkBitmap bitmap;
                const bool ok = decoder &&
                                decoder->decode(stream, &bitmap, SkBitmap::kARGB_8888_Config,
                                                SkImageDecoder::kDecodePixels_Mode, false) &&
                                bitmap.width() == 4;
                // The stream is reference counted, so the reference from new is given back with
                // unref and not with delete.
                stream->unref();
                return ok;
            },
            [&] {
                host::Image image;
                return host::readPng(sandboxPath(path), &image) && image.width == 4;
            },
        };
        for (size_t reader = 0; reader < 2; ++reader) {
            SCOPED_TRACE(::testing::Message()
                         << c.name << (reader == 0 ? ", platform decoder" : ", host reader"));
            // A child for each reader and file, because a peak never falls within one process and
            // a costly decode would hide the cost of the next.
            const DecodeCost cost = costOf(kReaders[reader]);
            EXPECT_EQ(c.decodes, cost.decoded);
            // 100 MiB is far below both the 2 GB claimed and the 1 GB of inflated text, so
            // honouring either would show.
            EXPECT_LT(cost.peakKilobytes, 100 * 1024);
            // CPU time, not elapsed time, so waiting on a busy machine does not count.
            EXPECT_LT(cost.cpuSeconds, 2.0);
        }
    }
}

}  // namespace
}  // namespace test
}  // namespace tvout
