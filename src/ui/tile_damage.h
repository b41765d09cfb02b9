#pragma once

// Which tiles of a canvas changed from one frame to the next, told by fingerprints: each tile of
// TILE × TILE pixels folds in, in drawing order, the fingerprint of every shape that may touch
// it. A tile whose fold equals the last frame's shows the same pixels, since the same shapes are
// drawn over it in the same order. UI thread (the CPU renderer's).

#include <cstdint>
#include <span>
#include <vector>

#include "ui/soft_raster.h"

namespace tavrosel::ui {

class TileDamage {
public:
    static constexpr int TILE = 32;

    // A new frame on a canvas of `width` × `height` pixels: no shape over any tile yet.
    void begin(int width, int height);
    // A shape that may change the pixels of `box` (within the canvas), in drawing order.
    void add(const raster::Bounds& box, std::uint64_t fingerprint);
    // The pixels to draw again, as a few rectangles: the whole canvas with `everything`, else the
    // tiles whose fold differs from the last finished frame's (the last row and column of tiles
    // cut at the canvas's edge). This frame becomes the last. Valid until the next finish.
    std::span<const raster::Bounds> finish(bool everything);

    [[nodiscard]] int tiles() const { return tiles_x_ * tiles_y_; }
    [[nodiscard]] int changed_tiles() const { return changed_tiles_; }

private:
    void merge_runs();

    int width_ = 0;
    int height_ = 0;
    int tiles_x_ = 0;
    int tiles_y_ = 0;
    int changed_tiles_ = 0;
    std::vector<std::uint64_t> folds_;      // this frame's
    std::vector<std::uint64_t> last_folds_; // the last finished frame's
    std::vector<raster::Bounds> runs_;      // changed tiles along tile rows, in tiles
    std::vector<raster::Bounds> regions_;
};

// 64-bit multiply-fold mixing (as in wyhash), for the fingerprints.
[[nodiscard]] std::uint64_t fingerprint(const void* data, std::size_t size, std::uint64_t seed);

} // namespace tavrosel::ui
