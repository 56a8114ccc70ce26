#pragma once

// A PNG written as its rows are drawn: 8-bit RGBA, un-premultiplied as
// host::writePng does, straight into a file under --out, so a picture never
// exists whole in memory (a whole-TV picture is 14 MB; encoding one whole took
// four copies of it). The stream owns its libpng state; the caller owns the file.

#include <cstdint>
#include <functional>
#include <string>

#include "OutFolder.h"
#include "host/Image.h"

namespace tvout {
namespace sim {

// How many rows a picture is drawn in at a time.
constexpr int kStripRows = 32;

// Writes a width x height picture to `file`, asking `draw` for it a strip at a
// time: draw(top, strip) fills `strip` (width x up to kStripRows rows, made
// beforehand) with the rows from `top`. Then keeps the file. False with the
// reason.
bool writePngStrips(OutFolder::File* file, int width, int height,
                    const std::function<void(int top, host::Image* strip)>& draw, std::string* why);

}  // namespace sim
}  // namespace tvout
