// What the simulator tells of its statements: help NAME, the nearest name to a
// misspelt one, and the completions the prompt offers.

#include <gmock/gmock.h>

#include "SimTest.h"
#include "Statements.h"

namespace tvout {
namespace sim {
namespace test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One statement's help is compared whole, which fixes the layout: the usage line, the description
// indented by four blanks, then a line for each argument.
TEST(StatementHelp, HelpNameGivesTheArgumentsByNameAndWhatItDoes) {
    EXPECT_EQ(
        "TvoutPostSubtitle text n\n"
        "    while subtitles are on, clears the overlay slot's layer and draws the text's\n"
        "    first 1023 bytes in white, centred and wrapped, upward from its bottom edge,\n"
        "    at the size step n: 3n + 20 pixels high at 1080, 3n + 10 at 720, 3n at 576\n"
        "    and 480 (nothing drawn at a size of 0 or less); returns 0 while subtitles\n"
        "    are off\n"
        "    text  TEXT: a string in double quotes, or null\n"
        "    n  INT: an integer\n",
        helpOn("TvoutPostSubtitle"));
    // Finding the text at offset 0 means the help starts with it; the description after its first
    // word is left open.
    std::string snapshot = helpOn("snapshot");
    EXPECT_EQ(0u, snapshot.find("snapshot FILE.png [whole | LAYER [on GROUND]]\n    write "))
        << snapshot;
    // An unknown name gives an empty string, which is what makes the loop below a real check that
    // each listed name has help.
    EXPECT_EQ("", helpOn("snapshto"));
    // Every statement and operation has its line.
    for (const StatementInfo& s : statements()) EXPECT_NE("", helpOn(s.name)) << s.name;
}

// The slips are a lost letter, wrong case, two letters swapped and one letter wrong. An empty
// result means that no name is near enough to suggest, so a word that is simply different gets no
// misleading hint.
TEST(StatementHelp, NearestNameCatchesSlipsButNotOtherWords) {
    const std::pair<const char*, const char*> kCases[] = {
        {"TvoutPostSubtitl", "TvoutPostSubtitle"},
        {"tvoutpostsubtitle", "TvoutPostSubtitle"},
        {"TvoutSetResolutoin", "TvoutSetResolution"},
        {"snapshto", "snapshot"},
        {"hdmo", "hdmi"},
        {"layer", "layers"},
        {"Nope", ""},
        {"Bogus", ""},
        {"x", ""},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.second, nearestName(c.first)) << c.first;
}

// The same suggestion seen from a script: the error names the script and the line, and the status
// is 2. The name test.tvout is the one RunnerTest::run gives to each script.
TEST_F(RunnerTest, AMisspeltStatementGetsTheNearestName) {
    Run r = run("TvoutPostSubtitl \"x\" 20\n");
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(
        "test.tvout:1: unknown statement TvoutPostSubtitl (did you mean TvoutPostSubtitle?)\n",
        r.err);
}

// The three bytes are U+FEFF in UTF-8. The C++ escape \xBF ends before the T, which is no hex
// digit, so the statement's name can follow in the same literal.
TEST_F(RunnerTest, AByteOrderMarkBeforeTheFirstStatementIsSkipped) {
    Run r = run("\xEF\xBB\xBFTvoutGetStatus\n");
    EXPECT_EQ(0, r.status) << r.err;
    // The echoed statement shows that the name was read without the mark, which a status of 0
    // alone would not tell.
    EXPECT_NE(std::string::npos, r.out.find("> TvoutGetStatus()\n"));
    // Only there: on a later line it is a mistake like any other.
    Run later = run("TvoutGetStatus\n\xEF\xBB\xBFTvoutGetStatus\n");
    EXPECT_EQ(2, later.status);
    // Only the start of the message is compared, so the test does not depend on how the mark's
    // bytes are printed.
    EXPECT_EQ(0u, later.err.find("test.tvout:2: unknown statement ")) << later.err;
}

// The last word of the line is the one being completed, and a blank at the end asks for the next
// argument with nothing typed yet. ElementsAre also fixes the order of the offers, which is not
// alphabetical: whole comes before the layers, and once before off.
TEST(StatementCompletion, CompletesNamesThenTheArgumentsEachStatementTakes) {
    // Layer names are handed in by the caller, so the test needs no runner. Both start with
    // TvoutSu, so that prefix must offer the two of them.
    const std::vector<std::string> layers = {"TvoutSubtitle", "TvoutSuspend"};
    EXPECT_THAT(completions("TvoutPostSub", layers), ElementsAre("TvoutPostSubtitle"));
    // One letter less than the line before, and a second statement fits.
    EXPECT_THAT(completions("TvoutPostSu", layers),
                ElementsAre("TvoutPostSubtitle", "TvoutPostSuspend"));
    EXPECT_THAT(completions("sn", layers), ElementsAre("snapshot"));
    EXPECT_THAT(completions("snapshot a.png ", layers),
                ElementsAre("whole", "TvoutSubtitle", "TvoutSuspend"));
    EXPECT_THAT(completions("snapshot a.png TvoutSu", layers),
                ElementsAre("TvoutSubtitle", "TvoutSuspend"));
    // Once the layer is complete, the only word that can follow it is on, and after that the
    // offers are grounds.
    EXPECT_THAT(completions("snapshot a.png TvoutSubtitle ", layers), ElementsAre("on"));
    EXPECT_THAT(completions("snapshot a.png TvoutSubtitle on g", layers), ElementsAre("grey"));
    EXPECT_THAT(completions("TvoutSetSubtitleStatus t", layers), ElementsAre("true"));
    // The argument of help is itself a statement's name, so it completes from the names and not
    // from the layers.
    EXPECT_THAT(completions("help TvoutGetS", layers),
                ElementsAre("TvoutGetStatus", "TvoutGetSubtitleStatus", "TvoutGetSuspendStatus"));
    EXPECT_THAT(completions("fault lock o", layers), ElementsAre("once", "off"));
    EXPECT_THAT(completions("expect ", layers), ElementsAre("=", "layer", "file", "no", "log"));
    // Here the layers are narrowed by the prefix: TvoutSuspend does not start with TvoutSub.
    EXPECT_THAT(completions("expect layer TvoutSub", layers), ElementsAre("TvoutSubtitle"));
    EXPECT_THAT(completions("expect layer TvoutSubtitle s", layers), ElementsAre("shown", "size"));
    EXPECT_THAT(completions("expect no ", layers), ElementsAre("file"));
    // A number has no list of words to offer, and an unknown beginning, as in the next line, gives
    // an empty list too.
    EXPECT_THAT(completions("TvoutSetResolution 10", layers), IsEmpty());
    EXPECT_THAT(completions("Zz", layers), IsEmpty());
}

}  // namespace
}  // namespace test
}  // namespace sim
}  // namespace tvout
