#pragma once

// What every set does alike, with the set's own copies and stores: composing a
// band's rows of coverage, and writing a row in aligned steps. Everything here has
// internal linkage, so that each set's file, built with its own flags, has its own
// copy (opts/Kernels.h).

#include <cstdint>
#include <cstring>

#include "opts/Kernels.h"

namespace tvout {
namespace opts {
namespace {

// The union of two coverages: a + b - ab / 255, rounded; never above 255.
inline uint8_t unite(unsigned a, unsigned b) {
    const unsigned x = a * b + 128;
    return static_cast<uint8_t>(a + b - ((x + (x >> 8)) >> 8));
}

// Copies n < 16 bytes in two overlapping words, or byte by byte below four.
inline void copyShort(uint8_t* to, const uint8_t* from, int n) {
    if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + n - 4, 4);
        std::memcpy(to, &a, 4);
        std::memcpy(to + n - 4, &b, 4);
    } else {
        for (int x = 0; x < n; ++x) to[x] = from[x];
    }
}

// Unites a glyph's row of coverage, columns [first, last) of the line's row, into
// the row, whose columns [rowFirst, rowLast) may hold some already. Where the row
// holds nothing yet the glyph's coverage is only copied (`copy`, which never reads
// the row: a store just made by the glyph before is not waited for); the boxes of
// neighbours share a column or two, where the two unite.
using Copy = void (*)(uint8_t* to, const uint8_t* from, int n);
using CopySteps = void (*)(uint8_t* to, const uint8_t* from, int width, int steps);

template <Copy copy>
inline void composeRowWith(uint8_t* row, const uint8_t* from, int first, int last, int rowFirst,
                           int rowLast) {
    const int shareFirst = first > rowFirst ? first : rowFirst;
    const int shareLast = last < rowLast ? last : rowLast;
    if (shareFirst >= shareLast) {
        copy(row + first, from, last - first);
        return;
    }
    copy(row + first, from, shareFirst - first);
    for (int x = shareFirst; x < shareLast; ++x) row[x] = unite(row[x], from[x - first]);
    copy(row + shareLast, from + (shareLast - first), last - shareLast);
}

// Kernels::composeBandRow with the set's copy and its copy of a piece in whole
// steps (`copySteps(to, from, width, steps)`, which stores the bytes past the
// glyph's width as nothing).
template <Copy copy, CopySteps copySteps>
inline void composeBandRowWith(uint8_t* row, Piece* pieces, int copies, int composed) {
    for (int i = 0; i < copies; ++i) {
        Piece& p = pieces[i];
        const uint8_t* from = p.from;
        p.from = from + p.stride;
        // The mask's last rows may hold fewer bytes after them than a step takes.
        if (p.end - from < 32 * p.steps)
            composeRowWith<copy>(row, from, p.first, p.last, p.beforeFirst, p.beforeLast);
        else
            copySteps(row + p.first, from, p.last - p.first, p.steps);
    }
    for (int i = copies; i < copies + composed; ++i) {
        Piece& p = pieces[i];
        composeRowWith<copy>(row, p.from, p.first, p.last, p.beforeFirst, p.beforeLast);
        p.from += p.stride;
    }
}

// A row written in steps of `step` pixels on the row's boundaries of that many
// pixels' bytes, so that no store straddles two cache lines: `ground(x)` stores the
// ground's step where nothing covers; from the step where the coverage starts until
// it ends, `two(x)` writes two steps from one load of coverage and `one(x)` the last
// one; the portable writer takes the pixels the row's ends leave out of a step.
template <int step, typename Ground, typename Two, typename One>
inline void writeInSteps(WriteRow portableRow, uint8_t* pixels, int64_t width, int64_t left,
                         const uint8_t* row, int first, int last, uint32_t ink, uint32_t groundBits,
                         Ground ground, Two two, One one) {
    const uintptr_t bytes = step * 4;
    const int64_t a = left + first, b = left + last;
    int64_t x = static_cast<int64_t>((bytes - (reinterpret_cast<uintptr_t>(pixels) & (bytes - 1))) &
                                     (bytes - 1)) /
                4;
    if (x > width) x = width;
    if (x > 0) portableRow(pixels, x, left, row, first, last, ink, groundBits);
    const int64_t lastStep = width - step, beforeCoverage = (a < width ? a : width) - step;
    for (; x <= beforeCoverage; x += step) ground(x);
    for (; x < b && x <= lastStep - step; x += 2 * step) two(x);
    if (x < b && x <= lastStep) {
        one(x);
        x += step;
    }
    for (; x <= lastStep; x += step) ground(x);
    if (x < width)
        portableRow(pixels + x * 4, width - x, left - x, row, first, last, ink, groundBits);
}

// A plain ink's channels that are 255, and alpha, as a pixel's bytes in memory order.
inline uint32_t plainChannels(uint32_t ink) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(ink >> 16), static_cast<uint8_t>(ink >> 8),
                              static_cast<uint8_t>(ink), 255};
    uint32_t channels;
    std::memcpy(&channels, bytes, 4);
    return channels;
}

// Kernels::blendColorRow with the set's blend of colour pixels and its store of one
// pixel `count` times.
using BlendColors = void (*)(uint8_t* pixels, const uint8_t* colors, int64_t count);
using FillPixel = void (*)(uint8_t* pixels, uint32_t pixel, int64_t count);

template <BlendColors blend, FillPixel fill>
inline void blendColorRowWith(uint8_t* pixels, const uint8_t* colors, const ColorRun* runs,
                              int count) {
    for (int i = 0; i < count; ++i) {
        const ColorRun& run = runs[i];
        uint8_t* at = pixels + static_cast<int64_t>(run.first) * 4;
        if (run.fill) {
            uint32_t pixel;
            std::memcpy(&pixel, colors + static_cast<size_t>(run.at) * 4, 4);
            fill(at, pixel, run.count);
        } else {
            blend(at, colors + static_cast<size_t>(run.at) * 4, run.count);
        }
    }
}

}  // namespace
}  // namespace opts
}  // namespace tvout
