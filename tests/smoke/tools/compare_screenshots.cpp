// Compares two screenshots of the same screen drawn by different renderers, within the noise of
// anti-aliased fringes (testing/picture_compare.h).
//   compare_screenshots A.ppm B.ppm
// Both binary PPM (P6, 8 bits a channel; ImageMagick: convert shot.png ppm:shot.ppm). Prints the
// figures; exit code 0 when they match, 1 when they do not, 2 when a file cannot be read or the
// sizes differ.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "testing/picture_compare.h"

namespace {

struct Ppm {
    int width = 0;
    int height = 0;
    tavrosel::testing::Picture pixels;
};

std::optional<Ppm> read_ppm(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    Ppm ppm;
    int max_value = 0;
    in >> magic >> ppm.width >> ppm.height >> max_value;
    if (!in || magic != "P6" || max_value != 255 || ppm.width <= 0 || ppm.height <= 0) {
        return std::nullopt;
    }
    in.get(); // the one blank after the header
    const auto count = static_cast<std::size_t>(ppm.width) * static_cast<std::size_t>(ppm.height);
    std::string bytes(count * 3, '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        return std::nullopt;
    }
    ppm.pixels.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto r = static_cast<std::uint8_t>(bytes[3 * i]);
        const auto g = static_cast<std::uint8_t>(bytes[3 * i + 1]);
        const auto b = static_cast<std::uint8_t>(bytes[3 * i + 2]);
        ppm.pixels[i] = (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
    }
    return ppm;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: compare_screenshots A.ppm B.ppm\n");
        return 2;
    }
    const auto a = read_ppm(argv[1]);
    const auto b = read_ppm(argv[2]);
    if (!a || !b) {
        std::fprintf(stderr, "cannot read %s\n", !a ? argv[1] : argv[2]);
        return 2;
    }
    if (a->width != b->width || a->height != b->height) {
        std::fprintf(stderr, "sizes differ: %dx%d and %dx%d\n", a->width, a->height, b->width,
                     b->height);
        return 2;
    }
    const auto c = tavrosel::testing::compare_pictures(a->pixels, b->pixels, a->width);
    std::printf("pixels=%lld differing=%lld outliers=%lld max_channel=%d first_outlier=%d,%d\n",
                static_cast<long long>(a->pixels.size()), static_cast<long long>(c.differing),
                static_cast<long long>(c.outliers), c.max_channel, c.first_x, c.first_y);
    return c.within_noise() ? 0 : 1;
}
