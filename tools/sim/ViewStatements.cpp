#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>

#include "Escape.h"
#include "Pictures.h"
#include "PngStream.h"
#include "Runner.h"
#include "StatementArgs.h"
#include "host/Host.h"

namespace tvout {
namespace sim {

namespace fs = std::filesystem;

bool Runner::outPath(const std::string& statement, const std::string& name, std::string* path,
                     std::string* error) const {
    std::string why;
    if (name.empty()) {
        why = "is empty";
    } else if (name.find('\0') != std::string::npos) {
        why = "holds a zero byte";
    } else if (name[0] == '/') {
        why = "is absolute; a file goes into --out under a relative name";
    } else {
        for (const auto& part : fs::path(name))
            if (part == "..") why = "has a .. part; a file goes into --out and nowhere else";
    }
    if (!why.empty()) {
        *error = statement + ": " + cLiteral(name) + " " + why;
        return false;
    }
    *path = mConfig.out == "." ? name : (fs::path(mConfig.out) / name).string();
    return true;
}

bool Runner::writeOutPng(const std::string& statement, const std::string& name, int width,
                         int height, const std::function<void(int, host::Image*)>& draw,
                         std::string* path, std::string* error) const {
    if (!outPath(statement, name, path, error)) return false;
    if (!hasPngName(name)) {
        *error = statement + ": " + cLiteral(name) +
                 (endsInPng(name) ? " has no file name before .png (e.g. shot.png)"
                                  : " does not end in .png");
        return false;
    }
    // Into --out through its descriptor: a link or a special file in the way
    // is replaced or refused, never written through.
    OutFolder::File out;
    std::string why;
    if (mOutFolder.create(name, &out, &why) && writePngStrips(&out, width, height, draw, &why))
        return true;
    *error = statement + ": cannot write " + cLiteral(*path) + ": " + why;
    return false;
}

namespace {

// The rows of a picture that exists whole (a layer's buffer).
std::function<void(int, host::Image*)> rowsOf(const host::Image& image) {
    return [&image](int top, host::Image* strip) {
        const size_t rowBytes = size_t(image.width) * 4;
        const int rows = std::min(strip->height, image.height - top);
        std::memcpy(strip->rgba.data(), image.rgba.data() + size_t(top) * rowBytes,
                    size_t(rows) * rowBytes);
    };
}

}  // namespace

bool Runner::snapshotStatement(const Statement& s, std::string* error) {
    const char* usage = "snapshot FILE.png [whole | LAYER [on GROUND]]";
    std::string file, layer, ground;
    const bool on =
        s.args.size() == 4 && s.args[2].kind == Arg::Kind::Word && s.args[2].text == "on";
    if (s.args.size() == 3 || (s.args.size() == 4 && !on)) {
        *error = "usage: " + std::string(usage);
        return false;
    }
    if (!wantCount(s, 1, 4, usage, error) || !wantName(s, 0, &file, error)) return false;
    if (s.args.size() >= 2 && !wantName(s, 1, &layer, error)) return false;
    if (on && !wantName(s, 3, &ground, error)) return false;
    const bool whole = s.args.size() == 2 && s.args[1].kind == Arg::Kind::Word && layer == "whole";

    // The TV picture and the whole one are drawn a strip at a time as they are
    // written; a layer's buffer exists already.
    host::Image image;
    std::function<void(int, host::Image*)> draw;
    int width = 0, height = 0;
    std::string what;
    if (layer.empty() || whole) {
        showVideoPattern();
        if (whole) {
            const WholeLayout layout = wholeLayout();
            width = layout.width;
            height = layout.height;
            draw = [layout](int top, host::Image* strip) { drawWholeRows(layout, top, strip); };
            what = ", whole: the TV picture " + std::to_string(layout.tv.width) + 'x' +
                   std::to_string(layout.tv.height) + " at (" + std::to_string(layout.tv.left) +
                   ", " + std::to_string(layout.tv.top) + ")";
            if (layout.clipped)
                what += ", cut " + std::to_string(kMaxWholeGrowth) + " pixels past its edges";
        } else {
            width = host::compositor().tvWidth();
            height = host::compositor().tvHeight();
            draw = [](int top, host::Image* strip) {
                for (size_t i = 0; i < strip->rgba.size(); i += 4) {
                    strip->rgba[i] = strip->rgba[i + 1] = strip->rgba[i + 2] = 0;
                    strip->rgba[i + 3] = 0xFF;
                }
                host::compositor().composeOnto(strip, 0, top);
            };
        }
    } else {
        Ground g;
        if (!ground.empty() && !parseGround(ground, &g, error)) {
            *error = "snapshot: " + *error;
            return false;
        }
        if (!host::compositor().findLayer(layer, nullptr)) {
            *error =
                "snapshot: there is no layer named " + cLiteral(layer) + " (layers lists them)";
            return false;
        }
        if (!host::compositor().layerContent(layer, &image)) {
            *error = "snapshot: the layer " + cLiteral(layer) + " has no posted buffer";
            return false;
        }
        what = ", layer " + layer;
        if (!ground.empty()) {
            image = flatten(image, g);
            what += " on " + ground;
        }
        width = image.width;
        height = image.height;
        draw = rowsOf(image);
    }
    std::string path;
    if (mReport && isReportPicture(file)) {
        *error = "snapshot: " + cLiteral(file) +
                 " is a name the report gives its own pictures in " + cLiteral(mReportFolder) +
                 " (shown-001.png, shown-002.png, ...): name the snapshot otherwise";
        return false;
    }
    if (!writeOutPng("snapshot", file, width, height, draw, &path, error)) return false;
    const std::string caption = "snapshot: " + path + " (" + std::to_string(width) + 'x' +
                                std::to_string(height) + what + ")";
    mOut << escapeControls(caption) << "\n";
    if (mReport)
        mReport->snapshot(fs::path(file).lexically_normal().string(), width, height, caption);
    return true;
}

std::vector<std::string> layerLines() {
    std::vector<std::string> lines;
    std::vector<host::LayerInfo> layers = host::compositor().layers();
    if (layers.empty()) {
        lines.push_back("layers: none");
        return lines;
    }
    lines.push_back("layers: " + std::to_string(layers.size()));
    for (const host::LayerInfo& l : layers) {
        lines.push_back("  #" + std::to_string(l.serial) + ' ' + cLiteral(l.name) + " layer " +
                        std::to_string(l.layer) + ", " + std::to_string(l.width) + 'x' +
                        std::to_string(l.height) + " at (" + std::to_string(l.x) + ", " +
                        std::to_string(l.y) + "), " + (l.shown ? "shown" : "hidden") + ", " +
                        plural(l.posts, "post"));
    }
    return lines;
}

bool Runner::layersStatement(const Statement& s, std::string* error) {
    if (!wantCount(s, 0, 0, "layers", error)) return false;
    for (const std::string& line : layerLines()) mOut << line << '\n';
    return true;
}

namespace {

constexpr size_t kMaxPictures = 1000;
// Held by the run that writes the report in its folder.
constexpr const char* kReportLockName = ".tvout-sim-report.lock";

// The name of the report's Nth picture beside its page.
std::string pictureName(size_t n) {
    char name[32];
    std::snprintf(name, sizeof name, "shown-%03zu.png", n);
    return name;
}

}  // namespace

bool Runner::isReportPicture(const std::string& name) const {
    const fs::path normal = fs::path(name).lexically_normal();
    const fs::path folder = normal.parent_path();
    if (!(folder == fs::path(mReportFolder) || (folder.empty() && mReportFolder == ".")))
        return false;
    const std::string leaf = normal.filename().string();
    // shown-001.png to shown-1000.png, exactly as pictureName writes them.
    size_t digits = 0;
    while (6 + digits < leaf.size() && std::isdigit(static_cast<unsigned char>(leaf[6 + digits])))
        ++digits;
    if (leaf.compare(0, 6, "shown-") != 0 || digits < 3 || digits > 4) return false;
    const size_t n = std::stoul(leaf.substr(6, digits));
    return n >= 1 && n <= kMaxPictures && leaf == pictureName(n);
}

// The report folder is a name under --out, by the rules of a snapshot's.
bool Runner::startReport(std::string* error) {
    std::string path;
    if (!outPath("--report", mConfig.report, &path, error)) return false;
    mReportFolder = fs::path(mConfig.report).lexically_normal().string();
    while (mReportFolder.size() > 1 && mReportFolder.back() == '/') mReportFolder.pop_back();
    // Two runs writing one folder would remove each other's pictures and link
    // the other's: the folder is one run's, from before its first picture to
    // after its page is in place and the stale pictures are gone.
    bool busy = false;
    std::string why;
    if (!mOutFolder.lock(mReportFolder, kReportLockName, &mReportLock, &busy, &why)) {
        *error = busy ? "--report: another run is writing its report in " + path +
                            "; wait for it to end, or give this run a folder of its own"
                      : "--report: cannot take the folder " + path + ": " + why;
        return false;
    }
    mReport.reset(new Report(mOutFolder, mReportFolder,
                             "tvout-sim: " + (mConfig.scriptName.empty() ? std::string("<stdin>")
                                                                         : mConfig.scriptName)));
    if (!mReport->open(error)) {
        mReport.reset();
        return false;
    }
    mShown = shownState();
    mCapture.capture(true);
    return true;
}

// What decides the TV's look besides the video frame: its size, and every
// layer's place, size, order, visibility and posts.
std::string Runner::shownState() const {
    std::string state = std::to_string(host::compositor().tvWidth()) + 'x' +
                        std::to_string(host::compositor().tvHeight());
    for (const host::LayerInfo& l : host::compositor().layers()) {
        if (!l.shown || !l.hasContent) continue;
        state += ';' + std::to_string(l.serial) + ',' + std::to_string(l.layer) + ',' +
                 std::to_string(l.x) + ',' + std::to_string(l.y) + ',' + std::to_string(l.width) +
                 ',' + std::to_string(l.height) + ',' + std::to_string(l.posts);
    }
    return state;
}

void Runner::reportLine(const std::string& text) {
    size_t dropped = 0;
    std::string printed = mCapture.take(&dropped);
    mReport->output(printed, dropped);
    mReport->statement(text.empty() ? 0 : mLine, text);
}

void Runner::reportResult(const Statement& s, bool ran, const std::string& error) {
    size_t dropped = 0;
    std::string printed = mCapture.take(&dropped);
    mReport->output(printed, dropped);
    if (!ran) mReport->error(escapeControls(error));
    std::string shown = shownState();
    if (shown == mShown && s.name != "video") return;
    mShown = shown;
    // A picture costs tens of milliseconds and a few hundred kilobytes; a
    // script that posts in a loop gets the first ones and a word on the rest.
    if (mReport->pictures() >= kMaxPictures) {
        if (!mPicturesCut)
            mReport->note("report: no more pictures after " + std::to_string(kMaxPictures));
        mPicturesCut = true;
        return;
    }
    showVideoPattern();
    const WholeLayout layout = wholeLayout();
    const std::string name = pictureName(mReport->pictures() + 1);
    std::string path, failed;
    auto draw = [&layout](int top, host::Image* strip) { drawWholeRows(layout, top, strip); };
    if (!writeOutPng("report", mReportFolder + "/" + name, layout.width, layout.height, draw, &path,
                     &failed)) {
        mReport->note(escapeControls(failed));
        return;
    }
    std::string caption =
        "The whole TV after line " + std::to_string(mLine) + ": " + std::to_string(layout.width) +
        'x' + std::to_string(layout.height) + ", the TV picture " +
        std::to_string(layout.tv.width) + 'x' + std::to_string(layout.tv.height) + " at (" +
        std::to_string(layout.tv.left) + ", " + std::to_string(layout.tv.top) + ")";
    mReport->picture(name, layout.width, layout.height, caption, layerLines());
}

void Runner::stopped(const std::string& why) {
    if (!mReport) return;
    size_t dropped = 0;
    std::string printed = mCapture.take(&dropped);
    mReport->output(printed, dropped);
    mReport->note("The run stops here: " + why + ".");
}

void Runner::closeReport() {
    if (!mReport) return;
    size_t dropped = 0;
    std::string printed = mCapture.take(&dropped);
    mReport->output(printed, dropped);
    mCapture.capture(false);
    std::string path, failed;
    if (outPath("report", mReportFolder + "/index.html", &path, &failed) &&
        mReport->close(mLine, &failed)) {
        // An earlier report in the folder may have had more pictures: with the
        // new page in place they are nobody's. Only the report's own names go.
        std::vector<std::string> stale;
        for (size_t n = mReport->pictures() + 1; n <= kMaxPictures; ++n)
            stale.push_back(pictureName(n));
        mOutFolder.removeFiles(mReportFolder, stale);
        mOut << "report: " << escapeControls(path) << '\n';
    } else {
        mReportError = failed;
    }
    mReport.reset();
    mReportLock.release();
}

}  // namespace sim
}  // namespace tvout
