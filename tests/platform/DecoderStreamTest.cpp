// SkFILEStream: device paths through the sandbox, reference counting, and the
// cast image's whole path from file to buffer.

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "PlatformTest.h"
#include "host/Image.h"
#include "skia/SkBitmap.h"
#include "skia/SkCanvas.h"
#include "skia/SkImageDecoder.h"
#include "skia/SkStream.h"

namespace tvout {
namespace test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

// The tests put files at device paths, open them through SkFILEStream, and check the bytes or
// pixels that come out against the host's counts of descriptors and live objects. Where the
// journal is checked, it is cleared after the setup, so that it holds the calls of the steps under
// test. A stream on the stack closes its file at the end of its scope, one on the heap at its last
// unref. The last test takes one stream through Factory, decode and a canvas draw.
class DecoderStreamTest : public PlatformTest {};

TEST_F(DecoderStreamTest, ReadsSkipsAndRewindsAFileOfTheSandbox) {
    writeDeviceFile("/data/bytes.bin", "0123456789");
    journal().clear();
    {
        SkFILEStream stream("/data/bytes.bin");
        ASSERT_TRUE(stream.isValid());
        char buf[16] = {};
        EXPECT_EQ(4u, stream.read(buf, 4));
        EXPECT_EQ("0123", std::string(buf, 4));
        // A null buffer skips: the position moves from 4 to 7, so the next read asks for 16 bytes
        // and gets the three that are left.
        EXPECT_EQ(3u, stream.read(nullptr, 3));
        EXPECT_EQ(3u, stream.read(buf, sizeof buf));
        EXPECT_EQ("789", std::string(buf, 3));
        EXPECT_EQ(0u, stream.read(nullptr, 100)) << "nothing left to skip";
        EXPECT_TRUE(stream.rewind());
        EXPECT_EQ(2u, stream.read(buf, 2));
        EXPECT_EQ("01", std::string(buf, 2));
        EXPECT_EQ(1, host::openDescriptors());
    }
    EXPECT_EQ(0, host::openDescriptors());
    // Opened without waiting, looked at, read in blocks, closed.
    auto sys = journal().sysCalls();
    // Must stop the test when it fails, as the entries are indexed below. The number of reads
    // between the look and the close is left open.
    ASSERT_GE(sys.size(), 3u);
    // A find that returns 0 means the entry starts so; the descriptor's number after it may vary.
    EXPECT_EQ(0u, sys[0].find("open(\"/data/bytes.bin\", O_RDONLY|O_NONBLOCK) = "));
    EXPECT_THAT(sys[1], ::testing::EndsWith(") = 0, file"));
    EXPECT_EQ(0u, sys.back().find("close("));
}

TEST_F(DecoderStreamTest, AFileThatCannotBeOpenedGivesAnEmptyStream) {
    host::setFault(host::FaultPoint::FileOpen, host::FaultMode::Always, "/data/locked");
    // The file exists and starts with the PNG signature, so only the fault keeps it from opening.
    // The fault was given a shorter path than this one, so the test counts on a match by part of
    // the path.
    writeDeviceFile("/data/locked.png", "\x89PNG\r\n\x1a\n");
    // Anything but a regular file is as good as missing, and its open does not wait.
    ASSERT_EQ(0, ::mkfifo(sandboxPath("/data/fifo.png").c_str(), 0644));
    std::filesystem::create_directories(sandboxPath("/data/folder.png"));
    // A device that never runs out of bytes: if it were accepted, the read of 4 below would
    // succeed.
    host::mapPath("/data/endless.png", "/dev/zero");
    const char* kPaths[] = {
        "/data/missing.png", "/data/locked.png", "/data/fifo.png", "/data/folder.png",
        "/data/endless.png", "/data/../x.png",   nullptr};
    for (const char* path : kPaths) {
        SCOPED_TRACE(path ? path : "null");
        SkFILEStream stream(path);
        EXPECT_FALSE(stream.isValid());
        char buf[4];
        EXPECT_EQ(0u, stream.read(buf, 4));
        EXPECT_FALSE(stream.rewind());
        EXPECT_EQ(nullptr, SkImageDecoder::Factory(&stream));
    }
    EXPECT_EQ(0, host::openDescriptors());
    EXPECT_EQ(0, host::openStreams());
}

TEST_F(DecoderStreamTest, TheLastUnrefDestroysTheStreamAndClosesItsFile) {
    writeDeviceFile("/data/bytes.bin", "01");
    // A new stream starts with a count of 1, which belongs to whoever made it and is given up by
    // the last unref below.
    SkFILEStream* stream = new SkFILEStream("/data/bytes.bin");
    EXPECT_EQ(1, stream->getRefCnt());
    EXPECT_EQ(1, host::liveObjects("SkFILEStream"));
    stream->ref();
    EXPECT_EQ(2, stream->getRefCnt());
    stream->unref();
    EXPECT_EQ(1, stream->getRefCnt());
    EXPECT_EQ(1, host::liveObjects("SkFILEStream"));
    EXPECT_EQ(1, host::openDescriptors());
    // The pointer dangles from here on, so the checks ask the host and not the stream.
    stream->unref();
    EXPECT_EQ(0, host::liveObjects("SkFILEStream"));
    EXPECT_EQ(0, host::openDescriptors());
}

// As the video-hide layer shows the cast image: open, find a decoder, decode, draw it
// centred on a black buffer, release everything.
TEST_F(DecoderStreamTest, TheCastImageGoesFromFileToBufferAndEveryStreamIsReleased) {
    host::Image cast(301, 201, 0xFFC08040);
    cast.setArgb(0, 0, 0x80FFFFFF);
    std::vector<uint8_t> png = host::encodePng(cast);
    writeDeviceFile("/data/video_player_tarvisle_cast.png", std::string(png.begin(), png.end()));
    host::Image buffer(1280, 720, 0xFF000000);
    journal().clear();

    SkFILEStream* stream = new SkFILEStream("/data/video_player_tarvisle_cast.png");
    // No rewind stands between Factory and decode, so those two must settle the stream's position
    // between themselves.
    SkImageDecoder* decoder = SkImageDecoder::Factory(stream);
    ASSERT_NE(nullptr, decoder);
    {
        SkBitmap image;
        ASSERT_TRUE(decoder->decode(stream, &image, SkBitmap::kARGB_8888_Config,
                                    SkImageDecoder::kDecodePixels_Mode, false));
        image.lockPixels();
        SkBitmap target;
        target.setConfig(SkBitmap::kARGB_8888_Config, 1280, 720, 5120);
        target.setPixels(buffer.rgba.data());
        SkCanvas canvas(target);
        // Integer division gives 640 - 150 = 490 and 360 - 100 = 260, the offsets the journal
        // shows.
        canvas.drawBitmap(image, (1280 / 2) - (301 / 2), (720 / 2) - (201 / 2));
        image.unlockPixels();
    }
    stream->unref();
    delete decoder;

    // One unref was enough: with the decoder deleted, nothing still holds a reference.
    EXPECT_EQ(0, host::liveObjects("SkFILEStream"));
    EXPECT_EQ(0, host::openDescriptors());
    EXPECT_THAT(
        journal().gfxCalls(),
        ElementsAre("SkImageDecoder::Factory = png", "SkImageDecoder::decode = 1 (301x201)",
                    "SkBitmap::lockPixels(301x201)", "SkBitmap::setConfig(6, 1280, 720, 5120)",
                    "SkBitmap::setPixels(other, null)", "SkCanvas::SkCanvas(1280x720)",
                    "SkCanvas::drawBitmap(301x201, 490, 260)", "SkBitmap::unlockPixels(301x201)"));
    EXPECT_THAT(journal().sysCalls(),
                Contains(::testing::StartsWith("open(\"/data/video_player_tarvisle_cast.png\", ")));
    EXPECT_EQ(0xFF000000u, buffer.argb(489, 260));
    // The image's last pixel, (300, 200), lands at (790, 460); the check at (791, 461) is one step
    // beyond that corner.
    EXPECT_EQ(0xFFC08040u, buffer.argb(490 + 300, 260 + 200));
    EXPECT_EQ(0xFF808080u, buffer.argb(490, 260)) << "half white over black";
    EXPECT_EQ(0xFF000000u, buffer.argb(791, 461));
}

}  // namespace
}  // namespace test
}  // namespace tvout
