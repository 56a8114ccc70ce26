// The cast image on the full hide layer: where it lands, how it is cut off and
// blended, what the decoder releases, and every kind of broken file.

#include <sys/resource.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "VideoHideFixture.h"

namespace tvout {
namespace test {
namespace {

using host::FaultMode;
using host::FaultPoint;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The 5120 is the row length in bytes of the full hide layer: 1280 pixels of stride times 4 bytes.
// The "E/Tvout: " prefix is left out, so a test that compares logLines() puts it in front, while
// one that compares logMessages() uses the text as it stands.
const char kDecodeError[] = "TREVLO : Decoding Error  bpr =5120";
const uint32_t kPoison = 0x5A17C0DE;  // in padding and guard words: must stay

// A locked buffer of our own: stride * height pixels of RGBA bytes, then guard
// words that nothing may touch. The record is what a lock would hand out.
class Target {
public:
    // Everything starts as poison and the visible pixels are then painted over it. Target(100, 60,
    // 128) holds 128 * 60 + 64 = 7744 words: 100 of each row become `argb`, while the other 28 and
    // the 64 at the end stay poison.
    Target(uint32_t w, uint32_t h, uint32_t stride, uint32_t argb = 0xFF000000)
        : mWords(size_t(stride) * h + kGuard, kPoison) {
        mInfo.w = w;
        mInfo.h = h;
        mInfo.s = stride;
        mInfo.usage = 0;
        mInfo.format = android::PIXEL_FORMAT_RGBA_8888;
        // The record points into the vector's own storage, so mWords must not be resized, and a
        // copy of a Target would still point at the first one's pixels.
        mInfo.bits = mWords.data();
        // The extra bound on the stride matters for Target(16, 16, 8): without it the last row
        // would run to word 15 * 8 + 15 = 135, past the 128 words of pixels and into the guard.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w && x < stride; ++x) set(x, y, argb);
    }

    android::Surface::SurfaceInfo* info() { return &mInfo; }

    // Reads the bytes R, G, B, A one at a time and packs them as 0xAARRGGBB, so the result can be
    // compared with host::Image colours whatever the byte order of the machine.
    uint32_t argb(uint32_t x, uint32_t y) const {
        const uint8_t* p = bytes(x, y);
        return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }

    // Every pixel the buffer holds (within the stride) still `argb`: nothing drawn.
    bool allPixels(uint32_t argb) const {
        // The parameter hides the method of the same name, which is why the call in the loop goes
        // through `this`.
        for (uint32_t y = 0; y < mInfo.h; ++y)
            for (uint32_t x = 0; x < mInfo.w && x < mInfo.s; ++x)
                if (this->argb(x, y) != argb) return false;
        return true;
    }

    // Every word outside the width of each row, and after the last row, as made.
    bool untouchedOutside() const {
        // A stride narrower than the width leaves no padding; this loop then checks nothing and
        // the guard words alone decide.
        for (uint32_t y = 0; y < mInfo.h; ++y)
            for (uint32_t x = mInfo.w; x < mInfo.s; ++x)
                if (mWords[size_t(y) * mInfo.s + x] != kPoison) return false;
        for (size_t i = size_t(mInfo.s) * mInfo.h; i < mWords.size(); ++i)
            if (mWords[i] != kPoison) return false;
        return true;
    }

private:
    static constexpr size_t kGuard = 64;

    const uint8_t* bytes(uint32_t x, uint32_t y) const {
        return reinterpret_cast<const uint8_t*>(mWords.data() + size_t(y) * mInfo.s + x);
    }
    // The inverse of argb(): 0xFF3080F0 is stored as the bytes 30 80 F0 FF.
    void set(uint32_t x, uint32_t y, uint32_t argb) {
        uint8_t* p = reinterpret_cast<uint8_t*>(mWords.data() + size_t(y) * mInfo.s + x);
        p[0] = uint8_t(argb >> 16);
        p[1] = uint8_t(argb >> 8);
        p[2] = uint8_t(argb);
        p[3] = uint8_t(argb >> 24);
    }

    std::vector<uint32_t> mWords;
    android::Surface::SurfaceInfo mInfo{};
};

class CastImageTest : public VideoHideTest {
protected:
    // The path is passed as a writable, null-terminated char*, so it is copied into a local string
    // that outlives the call.
    int decodeInto(Target* target) {
        std::string path = kCastImage;
        return tvout.decodeImageFiletoSurface(target->info(), &path[0]);
    }
};

TEST_F(CastImageTest, OddSizedImageIsCentredWithTheRemaindersDropped) {
    putCastImage(coordinateImage(301, 201));
    Target t(1280, 720, 1280);

    EXPECT_EQ(1, decodeInto(&t));

    // Half of each size is dropped to a whole number before it is subtracted from the middle: left
    // = 640 - 301 / 2 = 490 and top = 360 - 201 / 2 = 260. The last column is then 490 + 300 = 790
    // and the last row 260 + 200 = 460.
    EXPECT_EQ(hex(coordinateColour(0, 0)), hex(t.argb(490, 260)));
    EXPECT_EQ(hex(coordinateColour(300, 0)), hex(t.argb(790, 260)));
    EXPECT_EQ(hex(coordinateColour(0, 200)), hex(t.argb(490, 460)));
    EXPECT_EQ(hex(coordinateColour(300, 200)), hex(t.argb(790, 460)));
    // One point just beyond each edge: left, right, above and below. An image one pixel too large
    // or shifted by one would colour at least one of them.
    for (auto [x, y] : {std::pair{489u, 260u}, {791u, 260u}, {490u, 259u}, {490u, 461u}})
        EXPECT_EQ(hex(kBlack), hex(t.argb(x, y))) << "(" << x << ", " << y << ") is outside";
    EXPECT_TRUE(t.untouchedOutside());
}

// The buffer is narrower than its stride; the image overhangs it on all four sides.
TEST_F(CastImageTest, LargerImageIsCutOffOnEverySideAndRowsFollowTheStride) {
    putCastImage(coordinateImage(130, 90));
    Target t(100, 60, 128);  // left = 50 - 65 = -15, top = 30 - 45 = -15

    EXPECT_EQ(1, decodeInto(&t));

    // With the image starting at (-15, -15), target pixel (x, y) shows image pixel (x + 15, y +
    // 15), so (99, 59) shows (114, 74). Stepping rows by the width of 100 instead of the stride of
    // 128 would break the checks on the lower rows.
    EXPECT_EQ(hex(coordinateColour(15, 15)), hex(t.argb(0, 0)));
    EXPECT_EQ(hex(coordinateColour(114, 15)), hex(t.argb(99, 0)));
    EXPECT_EQ(hex(coordinateColour(15, 74)), hex(t.argb(0, 59)));
    EXPECT_EQ(hex(coordinateColour(114, 74)), hex(t.argb(99, 59)));
    EXPECT_EQ(hex(coordinateColour(65, 45)), hex(t.argb(50, 30)));
    EXPECT_TRUE(t.untouchedOutside()) << "drawn into the padding or past the buffer";
}

TEST_F(CastImageTest, ImageIsDrawnOverTheFillNotCopied) {
    host::Image image(3, 1);
    image.setArgb(0, 0, 0xFFFF0000);  // opaque red
    image.setArgb(1, 0, 0x80FF0000);  // red at half cover: 0x80 of red once premultiplied
    image.setArgb(2, 0, 0x00000000);  // nothing
    putCastImage(image);
    Target t(3, 1, 32);

    EXPECT_EQ(1, decodeInto(&t));

    EXPECT_EQ(hex(0xFFFF0000), hex(t.argb(0, 0)));
    const uint32_t half = t.argb(1, 0);
    // Blending gives alpha 0x80 + 0xFF * (1 - 0x80 / 0xFF) = 0xFF, whereas a plain copy would
    // leave 0x80 here. The red may be off by one through rounding.
    EXPECT_EQ(0xFFu, half >> 24) << hex(half) << ": the black under it still counts";
    EXPECT_NEAR(0x80, int((half >> 16) & 0xFF), 1) << hex(half);
    EXPECT_EQ(0u, half & 0xFFFF) << hex(half);
    EXPECT_EQ(hex(kBlack), hex(t.argb(2, 0))) << "a transparent pixel leaves the fill";
    EXPECT_TRUE(t.untouchedOutside());
}

// Whatever the outcome, the stream's one reference is dropped (and the stream
// with it), the decoder is deleted and the file is closed.
struct ReleaseCase {
    // The name does double duty: the test body picks its setup by comparing this text, and the
    // test's own name is made from it. Renaming a case means changing both places; "missing" has
    // no branch because its setup is to put no file.
    const char* name;
    int result;
};

void PrintTo(const ReleaseCase& c, std::ostream* out) { *out << c.name; }

class CastImageReleaseTest : public CastImageTest,
                             public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(CastImageReleaseTest, StreamAndDecoderAreReleasedOnEveryPath) {
    const std::string name = GetParam().name;
    if (name == "decoded") putCastImage(coordinateImage(40, 30));
    if (name == "not a PNG") putCastImage(std::string("GIF89a, or so it says"));
    if (name == "no decoder") {
        // The file is a good one, so the armed fault is the only reason for this case to fail.
        putCastImage(coordinateImage(40, 30));
        host::setFault(FaultPoint::Decoder, FaultMode::Once);
    }
    // The header is well formed and the data is not, so the failure comes while pixels are being
    // decoded, not while the file is being recognised.
    if (name == "corrupt") putCastImage(pngWithHeader(40, 30, "not deflate data at all"));
    Target t(64, 48, 64);
    // Counted after the file and the target are set up, and followed by clearing the journal, so
    // that the checks below see the decode call alone. Even the missing file is expected to show
    // one stream made and deleted.
    const int liveBefore = host::liveObjects();
    journal().clear();

    EXPECT_EQ(GetParam().result, decodeInto(&t));

    EXPECT_EQ(liveBefore, host::liveObjects()) << ::testing::PrintToString(host::liveObjectList());
    EXPECT_EQ(0, host::openStreams());
    EXPECT_EQ(0, host::openDescriptors());
    // The stream was made and is gone again within the call: dropped through its
    // count, as nothing else can destroy it.
    EXPECT_THAT(journal().lines(host::Channel::Obj),
                ElementsAre(::testing::StartsWith("new SkFILEStream#"),
                            ::testing::StartsWith("delete SkFILEStream#")));
    EXPECT_TRUE(t.untouchedOutside());
}

INSTANTIATE_TEST_SUITE_P(Paths, CastImageReleaseTest,
                         ::testing::Values(ReleaseCase{"decoded", 1}, ReleaseCase{"missing", 0},
                                           ReleaseCase{"not a PNG", 0},
                                           ReleaseCase{"no decoder", 0}, ReleaseCase{"corrupt", 0}),
                         [](const ::testing::TestParamInfo<ReleaseCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "not a PNG" becomes "not_a_PNG".
                             std::string s = info.param.name;
                             for (char& ch : s)
                                 if (ch == ' ') ch = '_';
                             return s;
                         });

TEST_F(CastImageTest, RecordThatCannotBeDrawnIntoIsRefusedBeforeTheFileIsOpened) {
    putCastImage(coordinateImage(8, 8));
    // Each record is wrong in one respect: this one has room for its rows but no usable format,
    // the next has the right format but too short a stride.
    Target unknownFormat(16, 16, 32);
    unknownFormat.info()->format = android::PIXEL_FORMAT_UNKNOWN;
    Target strideTooNarrow(16, 16, 8);  // rows of 8 pixels cannot hold 16
    journal().clear();

    EXPECT_EQ(0, decodeInto(&unknownFormat));
    EXPECT_EQ(0, decodeInto(&strideTooNarrow));

    // putCastImage ran before the journal was cleared, so an empty list here means that neither
    // call got as far as opening the file.
    EXPECT_THAT(journal().sysCalls(), IsEmpty());
    EXPECT_THAT(journal().entries(host::Channel::Obj), IsEmpty());
    for (const Target* t : {&unknownFormat, &strideTooNarrow}) {
        EXPECT_TRUE(t->allPixels(kBlack));
        EXPECT_TRUE(t->untouchedOutside());
    }
}

TEST_F(CastImageTest, NoRecordOrNoPathIsRefusedWithALine) {
    putCastImage(coordinateImage(8, 8));
    Target t(16, 16, 32);
    std::string path = kCastImage;

    EXPECT_EQ(0, tvout.decodeImageFiletoSurface(nullptr, &path[0]));
    EXPECT_EQ(0, tvout.decodeImageFiletoSurface(t.info(), nullptr));

    EXPECT_THAT(journal().logLines(),
                ElementsAre("E/Tvout: decodeImageFiletoSurface object is null",
                            "E/Tvout: decodeImageFiletoSurface object is null"));
}

// ---- through the full hide layer --------------------------------------------

TEST_F(CastImageTest, MissingImageLeavesPlainBlackAndReportsTheRowBytes) {
    // The session has to be on first, because TvoutSetVideoHide refuses to make a layer without
    // one.
    tvout.TvoutSetWFDStatus(true);
    ASSERT_EQ(1, tvout.TvoutSetVideoHide(true));
    journal().clear();

    // A failed decode does not change the result: the black fill is still posted and 1 returned,
    // and the log line is the one sign of the failure.
    EXPECT_EQ(1, tvout.TvoutPostVideoHide());

    EXPECT_THAT(journal().logLines(), ElementsAre(std::string("E/Tvout: ") + kDecodeError));
    EXPECT_EQ(HideState::Full, hideState());
    expectPicture(HideState::Full, kBlack);
}

TEST_F(CastImageTest, ImageIsReadAgainOnEveryFullRepaint) {
    putCastImage(host::Image(10, 10, 0xFFFF0000));
    showFullHideLayer();
    expectPicture(HideState::Full, 0xFFFF0000);

    putCastImage(host::Image(10, 10, 0xFF00FF00));
    EXPECT_EQ(1, tvout.TvoutPostVideoHide());
    expectPicture(HideState::Full, 0xFF00FF00);

    ASSERT_TRUE(std::remove(sandboxPath(kCastImage).c_str()) == 0);
    journal().clear();
    EXPECT_EQ(1, tvout.TvoutPostVideoHide());
    // The green image of the previous post must not show through: the repaint fills with black
    // before it tries the file.
    expectPicture(HideState::Full, kBlack);
    EXPECT_THAT(logMessages(), ElementsAre(kDecodeError));
}

// On Linux this is the highest resident size the process has reached, in KiB. It does not go down
// again, so the difference of two readings is growth of the peak, not memory still in use.
long peakResidentKiB() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct BadImageCase {
    const char* name;
    std::string bytes;  // empty with `present` false: no file at all
    bool present;
    bool decodes;
    // Even the 1x1 image covers this pixel, as its left is 640 - 1 / 2 = 640 and its top 360 - 1 /
    // 2 = 360.
    uint32_t centre;         // the TV pixel at (640, 360)
    bool noDecoder = false;  // the decoder factory finds none for a good file
};

void PrintTo(const BadImageCase& c, std::ostream* out) { *out << c.name; }

std::vector<BadImageCase> badImageCases() {
    const std::string valid = bytesOf(host::encodePng(host::Image(40, 30, 0xFF3080F0)));
    return {
        {"missing", "", false, false, 0xFF000000},
        {"empty", "", true, false, 0xFF000000},
        {"truncated", valid.substr(0, valid.size() / 2), true, false, 0xFF000000},
        {"signature only", valid.substr(0, 8), true, false, 0xFF000000},
        {"not a PNG", "this is a text file, not an image\n", true, false, 0xFF000000},
        {"bad CRC",
         [&] {
             std::string s = valid;
             // Byte 29 is the first of the checksum: 8 bytes of signature, 4 of length, 4 of chunk
             // type and 13 of IHDR data come before it.
             s[29] ^= 0x01;  // the IHDR chunk's CRC
             return s;
         }(),
         true, false, 0xFF000000},
        {"no decoder", valid, true, false, 0xFF000000, true},
        {"1x1", bytesOf(host::encodePng(host::Image(1, 1, 0xFFE0E000))), true, true, 0xFFE0E000},
        {"zero width", pngWithHeader(0, 30, "x"), true, false, 0xFF000000},
        {"16385x1", bytesOf(host::encodePng(host::Image(16385, 1, 0xFF10E0F0))), true, false,
         0xFF000000},
        {"claims 100000x100000", pngWithHeader(100000, 100000, std::string(64, '\0')), true, false,
         0xFF000000},
    };
}

class BadCastImageTest : public VideoHideTest,
                         public ::testing::WithParamInterface<BadImageCase> {};

TEST_P(BadCastImageTest, FullLayerIsPostedAndTheImageDrawnOnlyWhenItDecodes) {
    const BadImageCase& c = GetParam();
    if (c.present) putCastImage(c.bytes);
    tvout.TvoutSetWFDStatus(true);
    ASSERT_EQ(1, tvout.TvoutSetVideoHide(true));
    // Armed after the layer has been made, so that the decode inside the post below is what meets
    // the fault.
    if (c.noDecoder) host::setFault(FaultPoint::Decoder, FaultMode::Once);
    const int liveBefore = host::liveObjects();
    const long peakBefore = peakResidentKiB();
    journal().clear();

    EXPECT_EQ(1, tvout.TvoutPostVideoHide());

    if (c.decodes) {
        EXPECT_THAT(logMessages(), IsEmpty());
    } else {
        EXPECT_THAT(logMessages(), ElementsAre(kDecodeError));
    }
    EXPECT_EQ(HideState::Full, hideState());
    expectPicture(HideState::Full, c.centre);
    EXPECT_EQ(liveBefore, host::liveObjects());
    EXPECT_EQ(0, host::openStreams());
    // The limit is 256 MiB. A decoder that believed the 100000x100000 header would ask for
    // 40,000,000,000 bytes at 4 bytes a pixel, for a file with 64 bytes of data.
    EXPECT_LT(peakResidentKiB() - peakBefore, 256L * 1024) << "KiB more at the peak";
}

INSTANTIATE_TEST_SUITE_P(Files, BadCastImageTest, ::testing::ValuesIn(badImageCases()),
                         [](const ::testing::TestParamInfo<BadImageCase>& info) {
                             std::string s;
                             // The cast is needed because std::isalnum is undefined for negative
                             // values other than EOF, which a plain char may hold.
                             for (const char* p = info.param.name; *p; ++p)
                                 s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return s;
                         });

// The widest image the decoder takes is far wider than any buffer: cut to it.
TEST_F(CastImageTest, WidestDecodableImageIsCutToTheBuffer) {
    host::Image wide(16384, 1, 0xFF10E0F0);
    wide.setArgb(8192 - 640, 0, 0xFFFF0000);  // lands on the buffer's left edge
    wide.setArgb(8192 + 639, 0, 0xFF00FF00);  // and on its right edge
    putCastImage(wide);
    Target t(1280, 720, 1280);

    EXPECT_EQ(1, decodeInto(&t));

    // The image starts at 640 - 8192 = -7552, so its pixel 7552 lands on column 0 and pixel 8831
    // on column 1279. It is one row high, at row 360, which leaves rows 359 and 361 black.
    EXPECT_EQ(hex(0xFFFF0000), hex(t.argb(0, 360)));
    EXPECT_EQ(hex(0xFF10E0F0), hex(t.argb(640, 360)));
    EXPECT_EQ(hex(0xFF00FF00), hex(t.argb(1279, 360)));
    EXPECT_EQ(hex(kBlack), hex(t.argb(640, 359)));
    EXPECT_EQ(hex(kBlack), hex(t.argb(640, 361)));
    EXPECT_TRUE(t.untouchedOutside());
}

// The picture worth keeping: the full hide layer with a generated cast image, as
// the TV shows it, written out and read back.
TEST_F(CastImageTest, ComposedPictureOfTheFullLayerIsWrittenAndReadBack) {
    putCastImage(coordinateImage(301, 201));
    showFullHideLayer();
    const std::string path = outputPath("video-hide-full.png");

    ASSERT_TRUE(compositor().writePng(path));

    host::Image tv;
    ASSERT_TRUE(host::readPng(path, &tv));
    ASSERT_EQ(1920, tv.width);
    ASSERT_EQ(1080, tv.height);
    // The layer sits unscaled at the TV's origin, so the image has the same coordinates as in a
    // bare 1280 by 720 buffer. Column 1280 and row 720 are the first outside the layer and show
    // the video.
    EXPECT_EQ(hex(coordinateColour(0, 0)), hex(tv.argb(490, 260)));
    EXPECT_EQ(hex(coordinateColour(150, 100)), hex(tv.argb(640, 360)));
    EXPECT_EQ(hex(coordinateColour(300, 200)), hex(tv.argb(790, 460)));
    EXPECT_EQ(hex(kBlack), hex(tv.argb(489, 260)));
    EXPECT_EQ(hex(kBlack), hex(tv.argb(791, 460)));
    EXPECT_EQ(hex(kBlack), hex(tv.argb(0, 0)));
    EXPECT_EQ(hex(kBlack), hex(tv.argb(1279, 719)));
    EXPECT_EQ(hex(kVideo), hex(tv.argb(1280, 0)));
    EXPECT_EQ(hex(kVideo), hex(tv.argb(0, 720)));
    EXPECT_EQ(hex(kVideo), hex(tv.argb(1919, 1079)));
}

}  // namespace
}  // namespace test
}  // namespace tvout
