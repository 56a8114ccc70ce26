// The pictures that show what the library did beyond the TV picture's edge:
// `snapshot FILE whole` and one layer flattened `on` a ground.

#include <regex>
#include <string>

#include "SimTest.h"
#include "TestPattern.h"
#include "host/Image.h"

namespace tvout {
namespace sim {
namespace test {
namespace {

const char kSubtitle[] =
    "TvoutSetResolution 1080\n"
    "TvoutSetSubtitleStatus true\n"
    "TvoutPostSubtitle \"Hello\\nWorld\" 20\n"
    "layers\n";

bool isInk(uint32_t premultiplied) { return premultiplied == 0xFFFFFFFFu; }

TEST_F(RunnerTest, WholeSnapshotShowsTheSubtitleBelowThePicturesEdgeWhereTheLayerLies) {
    Run r = run(std::string(kSubtitle) +
                "snapshot whole.png whole\nsnapshot layer.png TvoutSubtitle\n");
    ASSERT_EQ(0, r.status) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m,
                                  std::regex("\"TvoutSubtitle\" layer [0-9]+, 1920x1080 at \\(0, "
                                             "([0-9]+)\\)")))
        << r.out;
    const int top = std::stoi(m[1].str());
    EXPECT_NE(std::string::npos, r.out.find("(1920x" + std::to_string(top + 1080) +
                                            ", whole: the TV picture 1920x1080 at (0, 0))"))
        << r.out;

    host::Image whole, layer;
    ASSERT_TRUE(host::readPng(outFile("whole.png"), &whole));
    ASSERT_TRUE(host::readPng(outFile("layer.png"), &layer));
    ASSERT_EQ(1920, whole.width);
    ASSERT_EQ(top + 1080, whole.height);
    // Every ink pixel of the layer is ink in the whole picture, `top` rows down,
    // and the text lies below the TV picture's edge.
    int ink = 0, inkBelowEdge = 0, firstInkRow = -1;
    for (int y = 0; y < layer.height; ++y) {
        for (int x = 0; x < layer.width; ++x) {
            if (!isInk(layer.argb(x, y))) continue;
            ++ink;
            inkBelowEdge += top + y >= 1080;
            if (firstInkRow < 0) firstInkRow = y;
            if (!isInk(whole.argb(x, top + y))) {
                ADD_FAILURE() << "no ink at (" << x << ", " << top + y << ")";
                return;
            }
        }
    }
    EXPECT_GT(ink, 200);
    EXPECT_EQ(ink, inkBelowEdge);
    // Above the text, the TV picture is the video frame; below its edge the
    // ground is neither the frame nor the ink, and the edge row is outlined.
    host::Image pattern = videoPattern(1920, 1080);
    EXPECT_EQ(pattern.argb(300, 500), whole.argb(300, 500));
    const uint32_t outside = whole.argb(5, 1080 + 100);
    EXPECT_EQ(0xFFu, outside >> 24);
    EXPECT_FALSE(isInk(outside));
    EXPECT_NE(whole.argb(5, 1080), whole.argb(5, 1079));
    EXPECT_NE(whole.argb(5, 1080), outside);
    EXPECT_LT(1080 - top, firstInkRow);
}

TEST_F(RunnerTest, LayerOnAGroundIsOpaqueWithTheInkOverTheGround) {
    struct Case {
        const char* ground;  // as written: a # after a blank starts a comment
        const char* shown;
        uint32_t clear;  // where the layer is transparent, at (0, 0)
    };
    const Case kCases[] = {
        {"black", "black", 0xFF000000u},
        {"grey", "grey", 0xFF808080u},
        {"\"#102030\"", "#102030", 0xFF102030u},
        {"checker", "checker", 0xFF666666u},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.ground);
        Run r = run(std::string(kSubtitle) + "snapshot on.png TvoutSubtitle on " + c.ground +
                    "\nsnapshot layer.png TvoutSubtitle\n");
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_NE(std::string::npos,
                  r.out.find("(1920x1080, layer TvoutSubtitle on " + std::string(c.shown) + ")"));
        host::Image on, layer;
        ASSERT_TRUE(host::readPng(outFile("on.png"), &on));
        ASSERT_TRUE(host::readPng(outFile("layer.png"), &layer));
        ASSERT_EQ(layer.width, on.width);
        ASSERT_EQ(layer.height, on.height);
        EXPECT_EQ(c.clear, on.argb(0, 0));
        int ink = 0, notOpaque = 0;
        for (int y = 0; y < on.height; ++y) {
            for (int x = 0; x < on.width; ++x) {
                notOpaque += on.argb(x, y) >> 24 != 0xFF;
                if (isInk(layer.argb(x, y))) ink += isInk(on.argb(x, y)) ? 1 : -1000000;
            }
        }
        EXPECT_EQ(0, notOpaque);
        EXPECT_GT(ink, 200);
    }
    // The checker's second grey, one square along.
    host::Image on;
    ASSERT_TRUE(host::readPng(outFile("on.png"), &on));
    EXPECT_EQ(0xFF999999u, on.argb(16, 0));
}

TEST_F(RunnerTest, SnapshotRefusesAnUnknownGroundOrAMisplacedWord) {
    const std::pair<const char*, const char*> kCases[] = {
        {"snapshot a.png TvoutSubtitle on pink",
         "snapshot: the ground is black, grey, white, checker or \"#RRGGBB\", not pink"},
        {"snapshot a.png TvoutSubtitle under grey",
         "usage: snapshot FILE.png [whole | LAYER [on GROUND]]"},
        {"snapshot a.png TvoutSubtitle on", "usage: snapshot FILE.png [whole | LAYER [on GROUND]]"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.first);
        Run r = run(std::string(kSubtitle) + c.first + "\n");
        EXPECT_EQ(2, r.status);
        EXPECT_EQ("test.tvout:5: " + std::string(c.second) + "\n", r.err);
    }
}

}  // namespace
}  // namespace test
}  // namespace sim
}  // namespace tvout
