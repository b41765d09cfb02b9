/*
 * Builds grey test pictures in memory, from blank canvases and generated QR symbols to encoded
 * image bytes. Pixels lie row by row, one byte each, so (x, y) is at y * width + x, and the vector
 * must hold width * height bytes. Pasting and filling change the caller's picture in place; the
 * other helpers return a new value.
 */
#pragma once

// QR pictures made in the test: symbols from ZXing's writer, scaled, composed and encoded.

#include <cstdint>
#include <string>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <stb_image_write.h>

#include "entry/grey_picture.h"

namespace tavrosel::entry::testing {

// A white picture of `width` x `height`.
inline GreyPicture blank_picture(int width, int height, std::uint8_t grey = 255) {
    GreyPicture p;
    p.width = width;
    p.height = height;
    p.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), grey);
    return p;
}

// One QR symbol holding `text`, `module_px` pixels per module, with a 4-module quiet zone.
inline GreyPicture qr_picture(const std::string& text, int module_px = 4) {
    // The requested 1 x 1 is only a minimum, so the writer returns one cell per module, margin
    // included. A 21-module symbol gives 29 cells, or 116 pixels at 4 per module.
    const ZXing::BitMatrix m = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                   .setMargin(4)
                                   .setEccLevel(0)
                                   .encode(text, 1, 1);
    GreyPicture p = blank_picture(m.width() * module_px, m.height() * module_px);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // Integer division maps pixels back to modules: at 4 per module, pixels 4 to 7 all
            // read column 1.
            if (m.get(x / module_px, y / module_px)) {
                p.pixels[static_cast<size_t>(y) * static_cast<size_t>(p.width) +
                         static_cast<size_t>(x)] = 0;
            }
        }
    }
    return p;
}

// Cuts off what passes the right or bottom edge: a part 116 wide at left 300 on a canvas 400 wide
// loses 16 columns. Negative offsets are not clipped, so `left` and `top` must be at least 0.
inline void paste(GreyPicture& canvas, const GreyPicture& part, int left, int top) {
    for (int y = 0; y < part.height && top + y < canvas.height; ++y) {
        for (int x = 0; x < part.width && left + x < canvas.width; ++x) {
            canvas.pixels[static_cast<size_t>(top + y) * static_cast<size_t>(canvas.width) +
                          static_cast<size_t>(left + x)] =
                part.pixels[static_cast<size_t>(y) * static_cast<size_t>(part.width) +
                            static_cast<size_t>(x)];
        }
    }
}

// Paints the rectangle with one grey value.
inline void fill(GreyPicture& p, int left, int top, int width, int height, std::uint8_t grey) {
    for (int y = top; y < top + height && y < p.height; ++y) {
        for (int x = left; x < left + width && x < p.width; ++x) {
            p.pixels[static_cast<size_t>(y) * static_cast<size_t>(p.width) +
                     static_cast<size_t>(x)] = grey;
        }
    }
}

// Nothing is clipped here, so the rectangle must lie wholly inside the source.
inline GreyPicture crop(const GreyPicture& p, int left, int top, int width, int height) {
    GreyPicture out = blank_picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            out.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) +
                       static_cast<size_t>(x)] =
                p.pixels[static_cast<size_t>(top + y) * static_cast<size_t>(p.width) +
                         static_cast<size_t>(left + x)];
        }
    }
    return out;
}

enum class FileKind { Png, PngRgba, Jpeg, Bmp };

// The picture as the bytes of a file of `kind` (RGBA: grey colour, opaque alpha).
inline std::string encode_picture(const GreyPicture& p, FileKind kind) {
    std::string out;
    // stb may deliver a file in several chunks, so each is appended. The lambda captures nothing,
    // as it must convert to a C function pointer.
    auto sink = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                   static_cast<size_t>(size));
    };
    switch (kind) {
    case FileKind::Png:
        stbi_write_png_to_func(sink, &out, p.width, p.height, 1, p.pixels.data(), p.width);
        break;
    case FileKind::PngRgba: {
        std::string rgba;
        for (const auto v : p.pixels) {
            rgba += {static_cast<char>(v), static_cast<char>(v), static_cast<char>(v),
                     static_cast<char>(0xFF)};
        }
        stbi_write_png_to_func(sink, &out, p.width, p.height, 4, rgba.data(), p.width * 4);
        break;
    }
    case FileKind::Jpeg:
        // Quality 95 is still lossy, so decoded greys can differ slightly from the source.
        stbi_write_jpg_to_func(sink, &out, p.width, p.height, 1, p.pixels.data(), 95);
        break;
    case FileKind::Bmp:
        stbi_write_bmp_to_func(sink, &out, p.width, p.height, 1, p.pixels.data());
        break;
    }
    return out;
}

} // namespace tavrosel::entry::testing
