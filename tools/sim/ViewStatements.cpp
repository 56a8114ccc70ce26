#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <vector>

#include "Escape.h"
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

bool Runner::writeOutPng(const std::string& statement, const std::string& name,
                         const host::Image& image, std::string* path, std::string* error) const {
    if (!outPath(statement, name, path, error)) return false;
    if (!hasPngName(name)) {
        *error = statement + ": " + cLiteral(name) + " does not end in .png";
        return false;
    }
    std::string folderError;
    if (!makeParent(*path, &folderError)) {
        *error = statement + ": " + folderError;
        return false;
    }
    if (!host::writePng(*path, image)) {
        *error = statement + ": cannot write " + cLiteral(*path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool Runner::snapshotStatement(const Statement& s, std::string* error) {
    std::string file, layer, path;
    if (!wantCount(s, 1, 2, "snapshot FILE.png [LAYER]", error) || !wantName(s, 0, &file, error))
        return false;
    if (s.args.size() == 2 && !wantName(s, 1, &layer, error)) return false;

    host::Image image;
    if (layer.empty()) {
        showVideoPattern();
        image = host::compositor().compose();
    } else {
        host::LayerInfo info;
        if (!host::compositor().findLayer(layer, &info)) {
            *error =
                "snapshot: there is no layer named " + cLiteral(layer) + " (layers lists them)";
            return false;
        }
        if (!host::compositor().layerContent(layer, &image)) {
            *error = "snapshot: the layer " + cLiteral(layer) + " has no posted buffer";
            return false;
        }
    }
    if (!writeOutPng("snapshot", file, image, &path, error)) return false;
    mOut << "snapshot: " << escapeControls(path) << " (" << image.width << 'x' << image.height;
    if (!layer.empty()) mOut << ", layer " << escapeControls(layer);
    mOut << ")\n";
    return true;
}

bool Runner::layersStatement(const Statement& s, std::string* error) {
    if (!wantCount(s, 0, 0, "layers", error)) return false;
    std::vector<host::LayerInfo> layers = host::compositor().layers();
    if (layers.empty()) {
        mOut << "layers: none\n";
        return true;
    }
    mOut << "layers: " << layers.size() << '\n';
    for (const host::LayerInfo& l : layers) {
        mOut << "  #" << l.serial << ' ' << cLiteral(l.name) << " layer " << l.layer << ", "
             << l.width << 'x' << l.height << " at (" << l.x << ", " << l.y << "), "
             << (l.shown ? "shown" : "hidden") << ", " << plural(l.posts, "post") << '\n';
    }
    return true;
}

}  // namespace sim
}  // namespace tvout
