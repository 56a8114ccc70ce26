// The report of a run: the page lists every statement with what it printed,
// links a picture for each change of what the TV shows, and opens in a real
// browser.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Clusters.h"
#include "Report.h"
#include "SimTest.h"
#include "host/Image.h"

namespace tvout {
namespace sim {
namespace test {
namespace {

namespace fs = std::filesystem;

const char kScript[] =
    "# a report of a subtitle <on> the TV & below it\n"
    "TvoutSetResolution 1080\n"
    "\n"
    "TvoutSetSubtitleStatus true\n"
    "TvoutPostSubtitle \"Hello <World> & \\\"you\\\"\" 20\n"
    "echo \"nothing shown changes here\"\n"
    "layers\n"
    "TvoutSetSubtitleStatus false\n";

std::vector<std::string> linked(const std::string& html) {
    std::vector<std::string> files;
    std::regex link("(?:src|href)=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), link);
         it != std::sregex_iterator(); ++it)
        files.push_back((*it)[1].str());
    return files;
}

TEST(Report, ThePageListsEveryStatementAndLinksPicturesThatExist) {
    ScratchFolder cwd;
    writeFile(cwd.file("run.tvout"), kScript);
    ProgramResult r = runProgram({"--out", "out", "--report", "rep", "run.tvout"}, cwd.path());
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("\nreport: out/rep/index.html\n")) << r.out;
    const std::string html = readFile(cwd.file("out/rep/index.html"));
    ASSERT_FALSE(html.empty());

    // Every line that is not blank, in order, as the script has it.
    size_t at = 0;
    for (const std::string& line : splitLines(kScript)) {
        if (line.empty()) continue;
        size_t found = html.find(htmlLine(line), at);
        EXPECT_NE(std::string::npos, found) << line;
        if (found != std::string::npos) at = found;
    }
    EXPECT_NE(std::string::npos,
              html.find("&gt; TvoutPostSubtitle(&quot;<bdi>Hello &lt;World&gt;"));
    EXPECT_NE(std::string::npos, html.find("nothing shown changes here\n"));
    EXPECT_EQ(std::string::npos, html.find("<World>"));

    // A picture after each line that changed what the TV shows: the layer made,
    // the text posted, the layer gone; each exists and is the whole TV.
    std::vector<std::string> files = linked(html);
    std::set<std::string> distinct(files.begin(), files.end());
    EXPECT_EQ(3u, distinct.size()) << html;
    for (const std::string& f : distinct) {
        SCOPED_TRACE(f);
        EXPECT_EQ(std::string::npos, f.find('/'));
        host::Image image;
        ASSERT_TRUE(host::readPng(cwd.file("out/rep/" + f), &image));
        EXPECT_EQ(1920, image.width);
    }
    EXPECT_NE(std::string::npos, html.find("after line 5: 1920x1782"));
    EXPECT_EQ(std::string::npos, html.find("after line 6"));
    EXPECT_NE(std::string::npos, html.find("after line 8: 1920x1080"));
}

TEST(Report, ARunThatStopsOnAnErrorStillWritesItsPage) {
    ScratchFolder cwd;
    writeFile(cwd.file("bad.tvout"), "TvoutGetStatus\nBogus 1\nTvoutGetStatus\n");
    ProgramResult r = runProgram({"--report", "rep", "bad.tvout"}, cwd.path());
    EXPECT_EQ(2, r.status);
    const std::string html = readFile(cwd.file("rep/index.html"));
    EXPECT_NE(std::string::npos, html.find("<pre class=\"err\">unknown statement Bogus")) << html;
}

// A snapshot cannot take the name of one of the report's pictures, either way
// round: its own picture would be replaced by the report's, or the report's by it.
TEST(Report, ASnapshotNamedAsAReportPictureIsRefused) {
    struct Case {
        const char* report;
        const char* snapshot;
        bool refused;
    };
    const Case kCases[] = {
        {"rep", "rep/shown-002.png", true},    // the report's next picture
        {"rep", "rep/./shown-001.png", true},  // one it wrote, however spelt
        {"rep", "rep//shown-1000.png", true},
        {"a/rep", "a/rep/shown-001.png", true},
        {".", "shown-001.png", true},       // the report beside the snapshots
        {"rep", "rep/shown-1.png", false},  // not a name the report writes
        {"rep", "rep/mine.png", false},
        {"rep", "shown-001.png", false},  // outside the report's folder
        {"rep", "other/shown-001.png", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.report) + " " + c.snapshot);
        ScratchFolder cwd;
        writeFile(cwd.file("s.tvout"), std::string("TvoutSetResolution 720\nsnapshot ") +
                                           c.snapshot + "\nTvoutSetResolution 1080\n");
        ProgramResult r = runProgram({"--out", "o", "--report", c.report, "s.tvout"}, cwd.path());
        host::Image picture;
        if (c.refused) {
            EXPECT_EQ(2, r.status);
            EXPECT_NE(std::string::npos,
                      r.err.find(std::string("s.tvout:2: snapshot: \"") + c.snapshot +
                                 "\" is a name the report gives its own pictures in \"" + c.report +
                                 "\""))
                << r.err;
            // The report's first picture, after line 1, is its own.
            ASSERT_TRUE(
                host::readPng(cwd.file(std::string("o/") + c.report + "/shown-001.png"), &picture));
        } else {
            EXPECT_EQ(0, r.status) << r.err;
            ASSERT_TRUE(host::readPng(cwd.file(std::string("o/") + c.snapshot), &picture));
        }
        EXPECT_EQ(1280, picture.width);
        EXPECT_EQ(720, picture.height);
    }
}

// A report written over an earlier, longer one removes that one's pictures
// past its own, and nothing else in the folder.
TEST(Report, AReportOverALongerOneLeavesNoPicturesOfIt) {
    ScratchFolder cwd;
    std::string longer;
    for (int i = 0; i < 6; ++i)
        longer += i % 2 ? "TvoutSetResolution 1080\n" : "TvoutSetResolution 720\n";
    writeFile(cwd.file("long.tvout"), longer);
    writeFile(cwd.file("short.tvout"), "TvoutSetResolution 720\n");
    ASSERT_EQ(0, runProgram({"--report", "rep", "long.tvout"}, cwd.path()).status);
    ASSERT_TRUE(fs::exists(cwd.file("rep/shown-006.png")));
    writeFile(cwd.file("rep/mine.png"), "kept");
    writeFile(cwd.file("rep/shown-1001.png"), "kept");
    fs::remove(cwd.file("rep/shown-005.png"));
    fs::create_directory(cwd.file("rep/shown-005.png"));
    writeFile(cwd.file("target.png"), "kept");
    fs::remove(cwd.file("rep/shown-004.png"));
    fs::create_symlink(cwd.file("target.png"), cwd.file("rep/shown-004.png"));

    ProgramResult r = runProgram({"--report", "rep", "short.tvout"}, cwd.path());
    ASSERT_EQ(0, r.status) << r.err;
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(cwd.file("rep")))
        left.insert(entry.path().filename().string());
    // A folder by a picture's name stays; a link goes, and what it led to stays.
    EXPECT_EQ((std::set<std::string>{"index.html", "shown-001.png", "mine.png", "shown-1001.png",
                                     "shown-005.png", ".tvout-sim-report.lock"}),
              left);
    EXPECT_EQ("kept", readFile(cwd.file("target.png")));
}

// A report folder is one run's at a time: a second run writing there would
// remove the first one's pictures and link them from its own page. It is
// refused before it writes anything, and the folder is taken again once the
// first run lets it go.
TEST(Report, AFolderAnotherRunIsWritingIsRefusedAndLeftAsItIs) {
    ScratchFolder cwd;
    writeFile(cwd.file("s.tvout"), "TvoutSetResolution 720\n");
    fs::create_directory(cwd.file("rep"));
    writeFile(cwd.file("rep/index.html"), "the other run's page");
    writeFile(cwd.file("rep/shown-001.png"), "the other run's picture");
    writeFile(cwd.file("rep/shown-002.png"), "the other run's picture");
    int held =
        open(cwd.file("rep/.tvout-sim-report.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(0, flock(held, LOCK_EX));

    ProgramResult r = runProgram({"--out", "o/..", "--report", "rep", "s.tvout"}, cwd.path());
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(
        "tvout-sim: --report: another run is writing its report in o/../rep; wait for it to "
        "end, or give this run a folder of its own\n",
        r.err);
    EXPECT_EQ("", r.out);
    EXPECT_EQ("the other run's page", readFile(cwd.file("rep/index.html")));
    EXPECT_EQ("the other run's picture", readFile(cwd.file("rep/shown-002.png")));

    close(held);
    r = runProgram({"--report", "rep", "s.tvout"}, cwd.path());
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(fs::exists(cwd.file("rep/shown-001.png")));
    EXPECT_FALSE(fs::exists(cwd.file("rep/shown-002.png")));
}

// Well-formed UTF-8 throughout, checked apart from the code that escapes it.
bool validUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        unsigned code = n == 1 ? c : c & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = code << 6 | (d & 0x3F);
        }
        const unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kMin[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

TEST(Report, ThePageIsValidUtf8ShowsEverySnapshotMarksLogErrorsAndCountsTheScriptsLines) {
    ScratchFolder cwd;
    // Ill-formed bytes in a comment, a string and a word; a control byte; a
    // call that logs an E/ line; snapshots in and beside folders; no newline at
    // the end.
    const std::string script =
        "# caf\xe9 \xff\xfe and \x01 \xc2\x9b"
        "2J\n"
        "TvoutSetResolution 1080\n"
        "\n"
        "TvoutSetSubtitleStatus true\n"
        "TvoutPostSubtitle \"bad \\xff byte \xc3\" 20\n"
        "snapshot \"shots/one #1.png\"\n"
        "ReadFromFile \"/data/log/missing.txt\" 4\n"
        "echo caf\xc3\xa9\xed\xa0\x80\n"
        "snapshot two.png whole\n"
        // A line and its output past what the page shows of one.
        "file /data/log/big.txt \"" +
        std::string(Report::kEntryBytes + 100, 'x') +
        "\"\n"
        "cat /data/log/big.txt";
    writeFile(cwd.file("run.tvout"), script);
    ProgramResult r = runProgram({"--out", "out", "--report", "deep/rep", "run.tvout"}, cwd.path());
    ASSERT_EQ(0, r.status) << r.err;
    const std::string html = readFile(cwd.file("out/deep/rep/index.html"));
    EXPECT_TRUE(validUtf8(html));
    EXPECT_NE(std::string::npos, html.find("# caf\\xe9 \\xff\\xfe and \\x01 \\xc2\\x9b2J"));
    EXPECT_NE(std::string::npos, html.find("11 lines read: 9 statements, 1 comment, 1 blank line"))
        << html.substr(0, 2000);

    // Each snapshot is shown and its link leads to the file, from the page's folder.
    std::vector<std::string> snapshots;
    for (const std::string& f : linked(html))
        if (f.compare(0, 6, "shown-") != 0) snapshots.push_back(f);
    ASSERT_EQ(4u, snapshots.size()) << html;  // each as a link and an image
    EXPECT_EQ("../../shots/one%20%231.png", snapshots[0]);
    EXPECT_EQ("../../two.png", snapshots[2]);
    host::Image image;
    EXPECT_TRUE(host::readPng(cwd.file("out/deep/rep/../../shots/one #1.png"), &image));
    EXPECT_TRUE(host::readPng(cwd.file("out/deep/rep/../../two.png"), &image));

    // The line whose call logged an error is marked, and so is the log line.
    EXPECT_NE(std::string::npos,
              html.find("<span class=\"ln\">7</span><span class=\"mark logE\">E"))
        << html;
    EXPECT_NE(std::string::npos, html.find("<span class=\"logE\">E/Tvout: "));
    EXPECT_NE(std::string::npos, html.find("<span class=\"ln\">8</span><span class=\"mark\">"));
    EXPECT_NE(std::string::npos, html.find("... and 125 bytes more, in the script</span>"));
    EXPECT_NE(std::string::npos, html.find("bytes more, on standard output"));
    EXPECT_LT(html.size(), size_t(6 * Report::kEntryBytes));
}

// Right-to-left text is isolated where it stands, so that the quotes, commas,
// parentheses and numbers around it keep their places in a left-to-right line.
TEST(Report, RightToLeftTextIsIsolatedInsideItsQuotesAndTheLineKeepsItsOrder) {
    struct Case {
        const char* text;
        const char* html;
    };
    const Case kCases[] = {
        {"TvoutPostSubtitle \"שלום\" 30", "TvoutPostSubtitle &quot;<bdi>שלום</bdi>&quot; 30"},
        {"> TvoutPostSubtitle(\"مرحبا\", 20)",
         "&gt; TvoutPostSubtitle(&quot;<bdi>مرحبا</bdi>&quot;, 20)"},
        // Each line of a subtitle apart, the number with the words it is in.
        {"\"مرحبا بالعالم\\nשלום עולם 2024\\nok\"",
         "&quot;<bdi>مرحبا بالعالم</bdi>\\n<bdi>שלום עולם 2024</bdi>\\n<bdi>ok</bdi>&quot;"},
        // An escaped quote stays inside; an escaped backslash is not an \n.
        {"\"a \\\"שלום\\\" b\" 5", "&quot;<bdi>a \\&quot;שלום\\&quot; b</bdi>&quot; 5"},
        {"\"שלום\\\\nעולם\" 5", "&quot;<bdi>שלום\\\\nעולם</bdi>&quot; 5"},
        {"echo \"\" 1", "echo &quot;&quot; 1"},
        // A string not closed ends with its line.
        {"\"שלום 3\nE/x: 4", "&quot;<bdi>שלום 3</bdi>\nE/x: 4"},
        // Outside quotes: the right-to-left words up to a digit or a mark,
        // an emoji among them; an override character cannot turn the line.
        {"مرحبا بالعالم 👍🏽 2024 done",
         "<bdi>مرحبا بالعالم 👍🏽</bdi> 2024 done"},
        {"open /data/שלום.txt (3)", "open /data/<bdi>שלום</bdi>.txt (3)"},
        {"x \u202e abc 1", "x <bdi>\u202e</bdi> abc 1"},
        {"<b> & \xff", "&lt;b&gt; &amp; \\xff"},
    };
    for (const Case& c : kCases) EXPECT_EQ(c.html, htmlLine(c.text)) << c.text;

    // On the page: the statement, what it printed, the log line, the error,
    // the header; the page left to right.
    ScratchFolder cwd;
    writeFile(cwd.file("שלום.tvout"),
              "TvoutSetSubtitleStatus true\n"
              "TvoutPostSubtitle \"مرحبا\" 20\n"
              "ReadFromFile \"/data/log/שלום.txt\" 4\n"
              "Bogus \"שלום\" 5\n");
    ProgramResult r = runProgram({"--report", "rep", "שלום.tvout"}, cwd.path());
    ASSERT_EQ(2, r.status) << r.err;
    const std::string html = readFile(cwd.file("rep/index.html"));
    for (const char* shown : {
             "<html lang=\"en\" dir=\"ltr\">",
             "<title>tvout-sim: \u2068שלום\u2069.tvout</title>",
             "<h1>tvout-sim: <bdi>שלום</bdi>.tvout</h1>",
             "<span class=\"src\">TvoutPostSubtitle &quot;<bdi>مرحبا</bdi>&quot; 20</span>",
             "&gt; TvoutPostSubtitle(&quot;<bdi>مرحبا</bdi>&quot;, 20)\n",
             "<span class=\"logE\">E/Tvout: Can't open /data/log/<bdi>שלום</bdi>.txt file.",
             "<span class=\"src\">Bogus &quot;<bdi>שלום</bdi>&quot; 5</span>",
         })
        EXPECT_NE(std::string::npos, html.find(shown)) << shown;
}

// A cut falls where a cluster starts: never inside a character, between an
// emoji and its skin tone, a letter and its mark, or the two halves of a flag.
TEST(Report, ACutSplitsNoCharacterAndNoCluster) {
    struct Case {
        const char* text;
        size_t max, cut;
    };
    const Case kCases[] = {
        {"ab\U0001F44D\U0001F3FDc", 2, 2},  // 👍🏽 is 4 + 4 bytes at 2
        {"ab\U0001F44D\U0001F3FDc", 5, 2},
        {"ab\U0001F44D\U0001F3FDc", 6, 2},
        {"ab\U0001F44D\U0001F3FDc", 9, 2},
        {"ab\U0001F44D\U0001F3FDc", 10, 10},
        {"ab\U0001F44D\U0001F3FDc", 11, 11},
        {"abe\u0301x", 3, 2},  // e and a combining acute
        {"abe\u0301x", 5, 5},
        {"a\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 5, 1},  // two flags, 8 bytes each
        {"a\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 12, 9},
        {"a\xff\xfe"
         "b",
         2, 2},
        {"a\xe2\x82", 2, 1},  // a sequence cut short stays whole
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.max));
        EXPECT_EQ(c.cut, clusterCut(c.text, c.max));
    }
    // One cluster longer than the cut is cut where a code point starts.
    const std::string marked = "a" + [] {
        std::string marks;
        for (int i = 0; i < 100; ++i) marks += "\u0301";
        return marks;
    }();
    EXPECT_EQ(49u, clusterCut(marked, 50));

    // A statement and what it printed, both past the bound: each says how
    // much more there was, and neither splits 👍 from its skin tone.
    ScratchFolder cwd;
    std::string text;
    for (int i = 0; i < 8000; ++i) text += "مرحبا\U0001F44D\U0001F3FD";  // 18 bytes each
    writeFile(cwd.file("run.tvout"), "echo \"" + text + "\"\n");
    ProgramResult r = runProgram({"--report", "rep", "run.tvout"}, cwd.path());
    ASSERT_EQ(0, r.status) << r.err;
    const std::string html = readFile(cwd.file("rep/index.html"));
    // The line's first 16384 bytes end with 909 whole pieces and a word; the 👍
    // after it would pass the bound with its tone.
    EXPECT_EQ(6 + text.size() + 1 - 127629, 6 + 909u * 18 + 10);
    EXPECT_NE(std::string::npos, html.find("مرحبا</bdi><span class=\"cut\">... and 127,629 bytes "
                                           "more, in the script</span>"));
    // What it printed is the text and a newline; 910 pieces and two letters fit.
    EXPECT_NE(std::string::npos,
              html.find("\U0001F3FDمر</bdi>\n<span class=\"cut\">... and 127,617 "
                        "bytes more, on standard output</span>"));
    EXPECT_EQ(text.size() + 1 - 127617, 910u * 18 + 4);
    EXPECT_TRUE(validUtf8(html));
}

TEST(Report, ALongRunKeepsItsFirstAndLastLinesAndWhatIsWorthFindingBetween) {
    ScratchFolder cwd;
    const int kLines = 4000;  // past the parts kept in full, which the start and end share
    ASSERT_GT(kLines, int(Report::kFirstEntries + Report::kLastEntries) + 100);
    const int kSnapshotAt = kLines / 2, kErrorLogAt = kLines / 2 + 10;
    // A left-out stretch with a blank line and a comment in it, and a blank
    // line just before a line that is shown.
    const std::set<int> kBlank = {kSnapshotAt + 3, kErrorLogAt - 1};
    std::string script;
    for (int line = 1; line <= kLines; ++line) {
        if (line == kSnapshotAt)
            script += "snapshot middle.png\n";
        else if (line == kErrorLogAt)
            script += "ReadFromFile \"/data/log/missing.txt\" 4\n";
        else if (kBlank.count(line))
            script += "\n";
        else if (line == kSnapshotAt + 4)
            script += "# a comment\n";
        else
            script += "echo \"line " + std::to_string(line) + "\"\n";
    }
    writeFile(cwd.file("run.tvout"), script);
    ProgramResult r = runProgram({"--report", "rep", "run.tvout"}, cwd.path());
    ASSERT_EQ(0, r.status) << r.err;
    const std::string html = readFile(cwd.file("rep/index.html"));
    auto shown = [&](int line) {
        return html.find("id=\"l" + std::to_string(line) + "\"") != std::string::npos;
    };
    const int kFirst = int(Report::kFirstEntries), kLastStart = kLines - int(Report::kLastEntries);
    EXPECT_TRUE(shown(1) && shown(kFirst - 1) && shown(kLastStart + 2) && shown(kLines));
    EXPECT_TRUE(shown(kSnapshotAt) && shown(kErrorLogAt));
    EXPECT_FALSE(shown(kFirst + 2) || shown(kSnapshotAt + 1) || shown(kLastStart - 1));
    EXPECT_NE(std::string::npos, html.find("middle.png"));

    // Each line that is not blank is either shown or in one bar's range, the
    // bars number lines as the lines do, and the header's count is theirs.
    std::vector<int> in(kLines + 1, 0);
    size_t bars = 0, leftOut = 0;
    std::regex bar("<div class=\"gap\">lines? ([0-9]+)(?: to ([0-9]+))? left out</div>");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), bar);
         it != std::sregex_iterator(); ++it, ++bars) {
        const int first = std::stoi((*it)[1]);
        const int last = (*it)[2].matched ? std::stoi((*it)[2]) : first;
        ASSERT_TRUE(first <= last && last <= kLines) << (*it)[0];
        for (int line = first; line <= last; ++line) ++in[size_t(line)];
        leftOut += size_t(last - first + 1);
    }
    size_t at = 0, gaps = 0;
    while ((at = html.find("class=\"gap\"", at)) != std::string::npos) ++gaps, ++at;
    EXPECT_EQ(gaps, bars) << "a bar not of the short form";
    EXPECT_GE(bars, 2u);
    for (int line = 1; line <= kLines; ++line) {
        SCOPED_TRACE(line);
        if (kBlank.count(line))
            EXPECT_FALSE(shown(line));
        else
            EXPECT_EQ(1, in[size_t(line)] + shown(line));
    }
    std::smatch header;
    ASSERT_TRUE(std::regex_search(html, header, std::regex("the ([0-9,]+) lines? left out")));
    std::string counted = header[1];
    counted.erase(std::remove(counted.begin(), counted.end(), ','), counted.end());
    EXPECT_EQ(std::to_string(leftOut), counted);
    EXPECT_NE(std::string::npos, html.find("4,000 lines read"));
    EXPECT_LT(html.size(), Report::kFirstBytes + Report::kLastBytes);
    EXPECT_NE(std::string::npos, html.find("</html>"));
}

std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

TEST(Report, OpensInChromiumAndShowsThePictures) {
    const std::string chromium = findOnPath("chromium");
    ASSERT_FALSE(chromium.empty()) << "chromium is not on PATH (scripts/install-deps installs it)";
    ScratchFolder cwd;
    writeFile(cwd.file("run.tvout"), kScript);
    ProgramResult r = runProgram({"--report", "rep", "run.tvout"}, cwd.path());
    ASSERT_EQ(0, r.status) << r.err;

    std::vector<std::string> args = {chromium,
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + cwd.file("profile"),
                                     "--window-size=1000,2400",
                                     "--screenshot=" + cwd.file("shot.png"),
                                     "file://" + cwd.file("rep/index.html")};
    // The browser's own sandbox cannot start as root; elsewhere it stays on.
    if (geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stderr) || !freopen("/dev/null", "w", stdout)) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    host::Image shot;
    ASSERT_TRUE(host::readPng(cwd.file("shot.png"), &shot));
    // The page itself is greys; the video frame's yellow bar and wide areas of
    // the hatch's dark greys show only where the pictures were loaded and drawn
    // (the page's anti-aliased text alone has a few thousand such greys).
    int yellow = 0, hatch = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            uint32_t p = shot.argb(x, y);
            int r8 = (p >> 16) & 0xFF, g8 = (p >> 8) & 0xFF, b8 = p & 0xFF;
            yellow += std::abs(r8 - 180) < 8 && std::abs(g8 - 180) < 8 && std::abs(b8 - 16) < 8;
            hatch += r8 == g8 && g8 == b8 && r8 >= 0x26 && r8 <= 0x3C;
        }
    }
    EXPECT_GT(yellow, 5000);
    EXPECT_GT(hatch, 50000);
}

}  // namespace
}  // namespace test
}  // namespace sim
}  // namespace tvout
