/*
 * Turns a grey picture into black and white bits and searches them for the square corner marks of
 * a QR symbol. Each row is cut into runs; five runs in the right proportion are then checked down
 * the column, along the refined row and on a diagonal before they count as a candidate. Candidates
 * that agree are merged, and their hit count tells a mark crossed by several rows from a chance
 * match. The final judgement works on those merged candidates alone and needs no pixels. No state
 * outlives a call.
 */
#include "entry/qr_finder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace tavrosel::entry {

namespace {

// ---- binarisation ----

constexpr int BLOCK = 8;
constexpr int MIN_LOCAL_SIZE = 40; // below this a local average has too few blocks to work with
constexpr int MIN_CONTRAST = 24;   // a block flatter than this is background, not modules

// Tries each grey level as the split and keeps the one that sets the dark and light means furthest
// apart, weighted by how many pixels fall on either side. With half the pixels at 10 and half at
// 200, levels 10 to 199 score the same and the strict comparison keeps 10.
std::vector<std::uint8_t> binarize_global(const GreyPicture& p) {
    // Otsu's threshold over the whole picture.
    std::array<std::uint64_t, 256> histogram{};
    for (const auto v : p.pixels) {
        ++histogram[v];
    }
    const double total = static_cast<double>(p.pixels.size());
    double sum_all = 0;
    for (int i = 0; i < 256; ++i) {
        sum_all += i * static_cast<double>(histogram[static_cast<size_t>(i)]);
    }
    double sum_low = 0;
    double weight_low = 0;
    double best = -1;
    // Stays in force when the picture has a single grey level, because no split then has pixels on
    // both sides: level 90 becomes all black, level 200 all white.
    int threshold = 127;
    for (int t = 0; t < 256; ++t) {
        weight_low += static_cast<double>(histogram[static_cast<size_t>(t)]);
        if (weight_low == 0) {
            continue;
        }
        const double weight_high = total - weight_low;
        if (weight_high == 0) {
            break;
        }
        sum_low += t * static_cast<double>(histogram[static_cast<size_t>(t)]);
        const double mean_low = sum_low / weight_low;
        const double mean_high = (sum_all - sum_low) / weight_high;
        const double between =
            weight_low * weight_high * (mean_low - mean_high) * (mean_low - mean_high);
        if (between > best) {
            best = between;
            threshold = t;
        }
    }
    std::vector<std::uint8_t> bits(p.pixels.size());
    for (size_t i = 0; i < p.pixels.size(); ++i) {
        bits[i] = p.pixels[i] <= threshold ? 1 : 0;
    }
    return bits;
}

// Two passes: the first stores an average for each 8 x 8 block, the second thresholds each block
// against the mean of the 5 x 5 blocks around it, so uneven lighting shifts the threshold with it.
// Both sides must be at least BLOCK pixels, or the block origins below would go negative; binarize
// sees to that.
std::vector<std::uint8_t> binarize_local(const GreyPicture& p) {
    // Rounded up so that a partial block is covered too: width 42 gives 6 blocks, the last
    // starting at 34 instead of 40.
    const int bw = (p.width + BLOCK - 1) / BLOCK;
    const int bh = (p.height + BLOCK - 1) / BLOCK;
    std::vector<int> average(static_cast<size_t>(bw) * static_cast<size_t>(bh));
    auto at = [&](int bx, int by) -> int& {
        return average[static_cast<size_t>(by) * static_cast<size_t>(bw) + static_cast<size_t>(bx)];
    };
    auto pixel = [&](int x, int y) {
        return static_cast<int>(p.pixels[static_cast<size_t>(y) * static_cast<size_t>(p.width) +
                                         static_cast<size_t>(x)]);
    };
    for (int by = 0; by < bh; ++by) {
        // The last block of a row or column overlaps its neighbour instead of running off the edge.
        const int y0 = std::min(by * BLOCK, p.height - BLOCK);
        for (int bx = 0; bx < bw; ++bx) {
            const int x0 = std::min(bx * BLOCK, p.width - BLOCK);
            int lo = 255;
            int hi = 0;
            int sum = 0;
            for (int y = y0; y < y0 + BLOCK; ++y) {
                for (int x = x0; x < x0 + BLOCK; ++x) {
                    const int v = pixel(x, y);
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                    sum += v;
                }
            }
            int avg = sum / (BLOCK * BLOCK);
            if (hi - lo <= MIN_CONTRAST) {
                // A flat block counts as background unless its neighbours say it lies inside a
                // dark area (the inside of a large module).
                avg = lo / 2;
                // The blocks above and to the left are already filled in, thanks to the scan
                // order. With lo = 20 and neighbours averaging 120, the block takes 120 and its
                // pixels can come out black; lo = 200 keeps 100 and pulls the threshold below its
                // own pixels. The first row and column lack these neighbours and keep lo / 2.
                if (bx > 0 && by > 0) {
                    const int neighbours =
                        (at(bx, by - 1) + 2 * at(bx - 1, by) + at(bx - 1, by - 1)) / 4;
                    if (lo < neighbours) {
                        avg = neighbours;
                    }
                }
            }
            at(bx, by) = avg;
        }
    }
    std::vector<std::uint8_t> bits(p.pixels.size());
    for (int by = 0; by < bh; ++by) {
        const int y0 = std::min(by * BLOCK, p.height - BLOCK);
        // Near an edge the window slides inwards instead of shrinking. With 6 blocks in a column,
        // rows 0 and 1 use centre 2, and rows 4 and 5 use centre 3.
        const int cy = std::clamp(by, 2, std::max(2, bh - 3));
        for (int bx = 0; bx < bw; ++bx) {
            const int x0 = std::min(bx * BLOCK, p.width - BLOCK);
            const int cx = std::clamp(bx, 2, std::max(2, bw - 3));
            int sum = 0;
            int n = 0;
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    const int nx = cx + dx;
                    const int ny = cy + dy;
                    if (nx >= 0 && nx < bw && ny >= 0 && ny < bh) {
                        sum += at(nx, ny);
                        ++n;
                    }
                }
            }
            const int threshold = sum / n;
            for (int y = y0; y < y0 + BLOCK; ++y) {
                for (int x = x0; x < x0 + BLOCK; ++x) {
                    bits[static_cast<size_t>(y) * static_cast<size_t>(p.width) +
                         static_cast<size_t>(x)] = pixel(x, y) <= threshold ? 1 : 0;
                }
            }
        }
    }
    return bits;
}

// ---- finder patterns ----

using Counts = std::array<int, 5>;

// 1:1:3:1:1 within `tolerance` of a module (0.5 = half a module per run).
bool ratio_ok(const Counts& c, float tolerance) {
    int total = 0;
    for (const int v : c) {
        if (v == 0) {
            return false;
        }
        total += v;
    }
    // Seven pixels is the smallest complete pattern, with one pixel to a module.
    if (total < 7) {
        return false;
    }
    // The five runs span 1 + 1 + 3 + 1 + 1 = 7 modules. Runs 3, 2, 6, 2, 2 total 15, so a module
    // is 2.14 pixels; at tolerance 0.5 an outer run may be off by less than 1.07, and the 3
    // passes.
    const float module = static_cast<float>(total) / 7.0f;
    const float var = module * tolerance;
    return std::abs(module - static_cast<float>(c[0])) < var &&
           std::abs(module - static_cast<float>(c[1])) < var &&
           std::abs(3.0f * module - static_cast<float>(c[2])) < 3.0f * var &&
           std::abs(module - static_cast<float>(c[3])) < var &&
           std::abs(module - static_cast<float>(c[4])) < var;
}

// Read-only view of the bits by coordinates. It keeps a reference, so the vector must outlive it,
// and black() does no bounds check: ask inside() first.
class BitView {
public:
    BitView(const std::vector<std::uint8_t>& bits, int width, int height)
        : bits_(bits), width_(width), height_(height) {}
    [[nodiscard]] bool inside(int x, int y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_;
    }
    [[nodiscard]] bool black(int x, int y) const {
        return bits_[static_cast<size_t>(y) * static_cast<size_t>(width_) +
                     static_cast<size_t>(x)] != 0;
    }
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }

private:
    const std::vector<std::uint8_t>& bits_;
    int width_;
    int height_;
};

struct Cross {
    float centre = 0; // offset of the centre from the start point, in steps along the direction
    int total = 0;
};

// Counts the five runs through (x, y) along (dx, dy); the start point must be in the centre run.
// Each outer run may be at most `max_run` long, so a long black edge is no finder.
std::optional<Cross> cross_check(const BitView& v, int x, int y, int dx, int dy, int max_run,
                                 float tolerance) {
    if (!v.inside(x, y) || !v.black(x, y)) {
        return std::nullopt;
    }
    Counts c{};
    // Backwards: centre run (including the start), white ring, black ring.
    int back = 0;
    auto step_back = [&](bool want_black, int& count, int limit) {
        while (v.inside(x - (back + 1) * dx, y - (back + 1) * dy) &&
               v.black(x - (back + 1) * dx, y - (back + 1) * dy) == want_black && count < limit) {
            ++back;
            ++count;
        }
    };
    // The start pixel is counted here once, and both directions add to the same centre count. A
    // centre or white run that reaches its limit without a colour change leaves the next run at 0,
    // which ratio_ok rejects.
    c[2] = 1;
    step_back(true, c[2], 3 * max_run);
    step_back(false, c[1], max_run);
    step_back(true, c[0], max_run);
    // back has also walked over the two outer runs by now, so they are taken off again. The result
    // is zero or negative, relative to the start point.
    const int centre_start = -(back - c[1] - c[0]); // first pixel of the centre run
    int fwd = 0;
    auto step_fwd = [&](bool want_black, int& count, int limit) {
        while (v.inside(x + (fwd + 1) * dx, y + (fwd + 1) * dy) &&
               v.black(x + (fwd + 1) * dx, y + (fwd + 1) * dy) == want_black && count < limit) {
            ++fwd;
            ++count;
        }
    };
    step_fwd(true, c[2], 3 * max_run);
    // Must be read before the next two steps, which move fwd past the centre run.
    const int centre_end = fwd + 1; // one past the centre run
    step_fwd(false, c[3], max_run);
    step_fwd(true, c[4], max_run);
    if (!ratio_ok(c, tolerance)) {
        return std::nullopt;
    }
    // The midpoint lies between pixel edges. With two centre pixels before the start and four
    // after it, the run goes from -2 to 5 and the midpoint is 1.5; confirm subtracts 0.5 to get
    // pixel 1.
    return Cross{static_cast<float>(centre_start + centre_end) / 2.0f,
                 c[0] + c[1] + c[2] + c[3] + c[4]};
}

// Merges a sighting into the first known pattern close to it in position and size, or adds a new
// one. The stored values are running means weighted by hits: x = 10 after 3 hits, joined by 14,
// becomes (30 + 14) / 4 = 11.
void add_candidate(std::vector<FinderPattern>& found, float x, float y, float module) {
    for (auto& f : found) {
        if (std::abs(f.x - x) <= std::max(module, f.module_size) &&
            std::abs(f.y - y) <= std::max(module, f.module_size) &&
            std::abs(f.module_size - module) <= std::max(1.0f, 0.5f * f.module_size)) {
            const auto n = static_cast<float>(f.hits);
            f.x = (f.x * n + x) / (n + 1);
            f.y = (f.y * n + y) / (n + 1);
            f.module_size = (f.module_size * n + module) / (n + 1);
            ++f.hits;
            return;
        }
    }
    found.push_back(FinderPattern{x, y, module, 1});
}

// A row run of the right shape: confirm it across the column, again across the row at the
// refined centre, and along a diagonal.
void confirm(const BitView& v, int centre_x, int row, int row_total,
             std::vector<FinderPattern>& found) {
    const int max_run = row_total; // generous: a tilted finder is longer in one direction
    const auto vertical = cross_check(v, centre_x, row, 0, 1, max_run, 0.5f);
    // Rejects a column whose total differs from the row's by 80 % or more. For a row total of 70,
    // column totals from 15 to 125 pass.
    if (!vertical || 5 * std::abs(vertical->total - row_total) >= 2 * row_total * 2) {
        return;
    }
    const float cy = static_cast<float>(row) + vertical->centre - 0.5f;
    const int iy = static_cast<int>(std::lround(cy));
    // The row that started this may cross the centre square off its middle, so the horizontal
    // measurement is repeated at the refined row before x is taken from it.
    const auto horizontal = cross_check(v, centre_x, iy, 1, 0, max_run, 0.5f);
    if (!horizontal) {
        return;
    }
    const float cx = static_cast<float>(centre_x) + horizontal->centre - 0.5f;
    const int ix = static_cast<int>(std::lround(cx));
    // One diagonal is enough, and the tolerance is looser than for the straight checks.
    if (!cross_check(v, ix, iy, 1, 1, max_run, 0.75f) &&
        !cross_check(v, ix, iy, 1, -1, max_run, 0.75f)) {
        return;
    }
    // Each total spans 7 modules, so the two together span 14: 70 + 70 pixels give 10 pixels a
    // module.
    const float module = static_cast<float>(horizontal->total + vertical->total) / 14.0f;
    add_candidate(found, cx, cy, module);
}

float distance(const FinderPattern& a, const FinderPattern& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

bool similar_size(float a, float b, float max_ratio) {
    return std::max(a, b) <= max_ratio * std::min(a, b);
}

} // namespace

// One short side is enough to choose the global threshold, so a 30 x 500 picture takes it. At 40
// pixels there are exactly the five blocks that the local window needs.
std::vector<std::uint8_t> binarize(const GreyPicture& picture) {
    if (picture.width < MIN_LOCAL_SIZE || picture.height < MIN_LOCAL_SIZE) {
        return binarize_global(picture);
    }
    return binarize_local(picture);
}

std::vector<FinderPattern> find_finder_patterns(const GreyPicture& picture) {
    std::vector<FinderPattern> found;
    if (picture.width <= 0 || picture.height <= 0) {
        return found;
    }
    const std::vector<std::uint8_t> bits = binarize(picture);
    const BitView v(bits, picture.width, picture.height);
    std::vector<int> runs;
    std::vector<int> starts;
    for (int y = 0; y < v.height(); ++y) {
        // Run lengths of the row, starting with a black run (possibly of length 0).
        runs.clear();
        starts.clear();
        // Starting as black makes a row that begins white record an empty black run first, which
        // keeps black runs at even indices. White, white, black gives the runs 0, 2, 1.
        bool colour = true;
        int length = 0;
        int start = 0;
        for (int x = 0; x < v.width(); ++x) {
            if (v.black(x, y) != colour) {
                runs.push_back(length);
                starts.push_back(start);
                colour = !colour;
                length = 0;
                start = x;
            }
            ++length;
        }
        // The last run has no colour change after it, so it is stored here.
        runs.push_back(length);
        starts.push_back(start);
        // Even indices are black runs.
        for (size_t i = 0; i + 4 < runs.size(); i += 2) {
            const Counts c{runs[i], runs[i + 1], runs[i + 2], runs[i + 3], runs[i + 4]};
            if (!ratio_ok(c, 0.5f)) {
                continue;
            }
            const int total = c[0] + c[1] + c[2] + c[3] + c[4];
            // The middle pixel of the centre run: a start of 20 and a length of 6 give 23. It is
            // black, as cross_check demands of its start point.
            const int centre_x = starts[i + 2] + c[2] / 2;
            confirm(v, centre_x, y, total, found);
        }
    }
    return found;
}

bool looks_like_qr_symbol(const std::vector<FinderPattern>& patterns) {
    std::vector<FinderPattern> strong;
    for (const auto& p : patterns) {
        // A pattern seen on one scan line only is treated as chance.
        if (p.hits >= 2) {
            strong.push_back(p);
        }
    }
    // The order matters for the cut below: the patterns with the fewest hits are the ones dropped.
    // With 24 left, there are at most 276 pairs to compare.
    std::sort(strong.begin(), strong.end(),
              [](const FinderPattern& a, const FinderPattern& b) { return a.hits > b.hits; });
    if (strong.size() > 24) {
        strong.resize(24); // keeps the search over triples small in a noisy picture
    }
    // Centres of a symbol's finders are 14 (version 1) to 170 (version 40) modules apart.
    constexpr float MIN_MODULES = 10.0f;
    // The limit leaves room for the two finders on opposite corners: 170 modules a side is about
    // 240 across the diagonal.
    constexpr float MAX_MODULES = 260.0f;
    const size_t n = strong.size();
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            const auto& a = strong[i];
            const auto& b = strong[j];
            if (!similar_size(a.module_size, b.module_size, 1.5f)) {
                continue;
            }
            // Dividing by the mean module size makes the test independent of the picture's scale:
            // 280 pixels at module sizes 9 and 11 are 28 modules.
            const float modules = distance(a, b) / ((a.module_size + b.module_size) / 2.0f);
            if (modules >= MIN_MODULES && modules <= MAX_MODULES) {
                return true;
            }
        }
    }
    return false;
}

} // namespace tavrosel::entry
