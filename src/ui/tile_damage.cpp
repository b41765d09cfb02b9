/*
 * Turns a frame's list of shapes into the few rectangles worth drawing again. begin sizes the tile
 * grid and resets each tile's fold, add mixes a shape's print into the tiles under its box, and
 * finish compares the folds with those of the previous frame and joins the differing tiles into
 * regions. Calls must come in that order for each frame, because finish swaps the two fold arrays
 * and leaves stale values for begin to overwrite.
 */
#include "ui/tile_damage.h"

#include <algorithm>
#include <cstring>

namespace tavrosel::ui {

namespace {

// A collision would leave one tile of an old frame on the screen until it changes again; at
// 2^-64 a tile, not worth guarding against.

__extension__ using Wide = unsigned __int128;

constexpr std::uint64_t K0 = 0xa0761d6478bd642fULL;
constexpr std::uint64_t K1 = 0xe7037ed1a0b428dbULL;
// Also the value each tile's fold starts from, so a tile that no shape touches in two frames
// compares equal.
constexpr std::uint64_t K2 = 0x8ebc6af09c88c6e3ULL;

// Both halves of the full product go into the result: 2^32 times 2^32 has a low half of 0 and a
// high half of 1, giving 1.
std::uint64_t mum(std::uint64_t a, std::uint64_t b) {
    const Wide r = static_cast<Wide>(a) * b;
    return static_cast<std::uint64_t>(r >> 64) ^ static_cast<std::uint64_t>(r);
}

// Order matters: the same shapes in another order blend to another picture.
std::uint64_t fold(std::uint64_t seed, std::uint64_t value) { return mum(seed ^ K0, value ^ K1); }

// Every region costs the renderer a pass over the frame's shapes; past this many they are merged.
constexpr std::size_t MAX_REGIONS = 16;

} // namespace

std::uint64_t fingerprint(const void* data, std::size_t size, std::uint64_t seed) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The size goes in because the tail is padded with zeros; without it, inputs differing just in
    // trailing zero bytes could give the same print.
    std::uint64_t h = seed ^ K2 ^ size;
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, bytes + i, 8);
        std::memcpy(&b, bytes + i + 8, 8);
        h = mum(a ^ K0 ^ h, b ^ K1);
    }
    // 0 to 15 bytes remain. For 20 bytes the loop took 16, so 4 land in `a` and `b` stays 0.
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    const std::size_t rest = size - i;
    std::memcpy(&a, bytes + i, std::min<std::size_t>(rest, 8));
    if (rest > 8) {
        std::memcpy(&b, bytes + i + 8, rest - 8);
    }
    return mum(a ^ K0 ^ h, b ^ K1 ^ K2);
}

void TileDamage::begin(int width, int height) {
    width_ = width;
    height_ = height;
    tiles_x_ = (width + TILE - 1) / TILE;
    tiles_y_ = (height + TILE - 1) / TILE;
    folds_.assign(static_cast<std::size_t>(tiles_x_) * static_cast<std::size_t>(tiles_y_), K2);
}

void TileDamage::add(const raster::Bounds& box, std::uint64_t print) {
    // Boxes exclude x1 and y1, hence the -1: pixels 30 to 65 touch tile columns 0 to 2, but 30 to
    // 64 just 0 and 1. Nothing is clamped here.
    const int tx0 = box.x0 / TILE;
    const int tx1 = (box.x1 - 1) / TILE;
    const int ty0 = box.y0 / TILE;
    const int ty1 = (box.y1 - 1) / TILE;
    for (int ty = ty0; ty <= ty1; ++ty) {
        std::uint64_t* row = folds_.data() + static_cast<std::ptrdiff_t>(ty) * tiles_x_;
        for (int tx = tx0; tx <= tx1; ++tx) {
            row[tx] = fold(row[tx], print);
        }
    }
}

std::span<const raster::Bounds> TileDamage::finish(bool everything) {
    regions_.clear();
    changed_tiles_ = 0;
    // On the first frame last_folds_ is empty, so a canvas with tiles is drawn whole.
    if (everything || last_folds_.size() != folds_.size()) {
        changed_tiles_ = tiles();
        regions_.push_back({0, 0, width_, height_});
        last_folds_.swap(folds_);
        return regions_;
    }
    runs_.clear();
    for (int ty = 0; ty < tiles_y_; ++ty) {
        const std::size_t row = static_cast<std::size_t>(ty) * static_cast<std::size_t>(tiles_x_);
        const auto changed = [&](int tx) {
            const std::size_t i = row + static_cast<std::size_t>(tx);
            return folds_[i] != last_folds_[i];
        };
        for (int tx = 0; tx < tiles_x_; ++tx) {
            if (!changed(tx)) {
                continue;
            }
            int end = tx + 1;
            while (end < tiles_x_ && changed(end)) {
                ++end;
            }
            runs_.push_back({tx, ty, end, ty + 1});
            changed_tiles_ += end - tx;
            // The loop's ++tx then skips `end`, already known to be unchanged or past the edge.
            // Changed tiles 1, 2 and 5 give the runs 1..3 and 5..6, ends excluded.
            tx = end;
        }
    }
    // Swapped only after the comparison, which reads both arrays, and before the early return, so
    // an unchanged frame also becomes the last.
    last_folds_.swap(folds_);
    if (runs_.empty()) {
        return regions_;
    }
    merge_runs();
    if (regions_.size() > MAX_REGIONS) {
        // Each tile row's runs as one span: fewer regions, a few unchanged tiles drawn again.
        std::size_t write = 0;
        for (std::size_t i = 0; i < runs_.size(); ++i) {
            // Runs are sorted by row, then column, so the later x1 is the larger: 1..3 and 5..6
            // become 1..6.
            if (write > 0 && runs_[write - 1].y0 == runs_[i].y0) {
                runs_[write - 1].x1 = runs_[i].x1;
            } else {
                runs_[write++] = runs_[i];
            }
        }
        runs_.resize(write);
        merge_runs();
    }
    if (regions_.size() > MAX_REGIONS) {
        raster::Bounds all = regions_.front();
        for (const raster::Bounds& r : regions_) {
            all = {std::min(all.x0, r.x0), std::min(all.y0, r.y0), std::max(all.x1, r.x1),
                   std::max(all.y1, r.y1)};
        }
        regions_.assign(1, all);
    }
    // From tiles to pixels: on a canvas 100 wide, column 3 spans 96 to 100, not 128.
    for (raster::Bounds& r : regions_) {
        r = {r.x0 * TILE, r.y0 * TILE, std::min(r.x1 * TILE, width_),
             std::min(r.y1 * TILE, height_)};
    }
    return regions_;
}

void TileDamage::merge_runs() {
    // A run right below a region of the same columns extends it downwards.
    regions_.clear();
    for (const raster::Bounds& run : runs_) {
        bool merged = false;
        for (raster::Bounds& r : regions_) {
            if (r.y1 == run.y0 && r.x0 == run.x0 && r.x1 == run.x1) {
                r.y1 = run.y1;
                merged = true;
                break;
            }
        }
        if (!merged) {
            regions_.push_back(run);
        }
    }
}

} // namespace tavrosel::ui
