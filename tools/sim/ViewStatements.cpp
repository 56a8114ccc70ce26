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

std::string Runner::outPath(const std::string& file) const {
    if (fs::path(file).is_absolute() || mConfig.out == ".") return file;
    return (fs::path(mConfig.out) / file).string();
}

bool Runner::snapshotStatement(const Statement& s, std::string* error) {
    std::string file, layer;
    if (!wantCount(s, 1, 2, "snapshot FILE.png [LAYER]", error) || !wantName(s, 0, &file, error))
        return false;
    if (s.args.size() == 2 && !wantName(s, 1, &layer, error)) return false;
    std::string path = outPath(file);
    if (!makeParent(path, error)) return false;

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
    if (!host::writePng(path, image)) {
        *error = "snapshot: cannot write " + path;
        return false;
    }
    mOut << "snapshot: " << path << " (" << image.width << 'x' << image.height;
    if (!layer.empty()) mOut << ", layer " << layer;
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
