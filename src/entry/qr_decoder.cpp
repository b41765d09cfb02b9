/*
 * Reads a QR text in layers: a file becomes bytes, the bytes a grey picture, and the picture a
 * list of symbols from which one text is chosen. Each layer passes its result to the next and
 * stops at the first error, worded for display. Nothing is kept between calls.
 */
#include "entry/qr_decoder.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <system_error>
#include <vector>

#include "common/text.h"
#include "entry/qr_finder.h"
#include "entry/qr_reader.h"
#include "platform/files.h"

namespace tavrosel::entry {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string system_message(int error) { return std::generic_category().message(error); }

Result<std::string> read_whole_file(const std::string& path) {
    // Cleared so that an error left by an earlier call is not reported here; if it is still zero
    // after a failure, EIO stands in.
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(platform::open_file(path, "rb"));
    if (!file) {
        return Error{system_message(errno != 0 ? errno : EIO)};
    }
    std::string bytes;
    char buffer[64 * 1024];
    while (true) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, n);
        // A short read means the end or an error, which ferror tells apart below. A file of
        // exactly 65536 bytes takes a second read that returns 0.
        if (n < sizeof buffer) {
            break;
        }
    }
    if (std::ferror(file.get()) != 0) {
        return Error{system_message(errno != 0 ? errno : EIO)};
    }
    return bytes;
}

} // namespace

Result<std::string> read_qr_picture(const GreyPicture& picture) {
    // The sign is checked before the casts, which would turn a negative size into a huge one.
    // Multiplying as size_t avoids int overflow, and the length check matters because the reader
    // is given a bare pixel pointer.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() <
            static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height)) {
        return Error{QR_NOT_FOUND};
    }
    const std::vector<QrSymbol> symbols = read_qr_symbols(picture);
    for (const auto& s : symbols) {
        // An unusable symbol is passed over, not treated as a failure, so a later one can still
        // supply the text.
        if (!s.valid || !text::is_valid_utf8(s.text)) {
            continue;
        }
        std::string trimmed = text::trim(s.text);
        if (!trimmed.empty()) {
            return trimmed;
        }
    }
    // Symbols that decoded only to blanks or to invalid UTF-8 also count as found but unreadable.
    if (!symbols.empty()) {
        return Error{QR_UNREADABLE};
    }
    // The reader drops a symbol it cannot decode without a trace; its finder patterns show it.
    if (looks_like_qr_symbol(find_finder_patterns(picture))) {
        return Error{QR_UNREADABLE};
    }
    return Error{QR_NOT_FOUND};
}

std::string qr_picture_too_large_text(const PictureSize& size) {
    return "Gambar terlalu besar untuk dipindai (" + std::to_string(size.width) + " \xC3\x97 " +
           std::to_string(size.height) + " piksel, maksimal " +
           std::to_string(MAX_PICTURE_PIXELS / 1'000'000) +
           " juta piksel). Pilih gambar yang lebih kecil atau potong bagian QR Code-nya.";
}

Result<std::string> read_qr_bytes(std::string_view bytes) {
    // The header first: a small file can declare a picture that takes gigabytes to decode.
    if (const auto size = picture_size(bytes); size && size->pixels() > MAX_PICTURE_PIXELS) {
        return Error{qr_picture_too_large_text(*size)};
    }
    // Bytes whose size could not be read from the header also come here, and the decoder's own
    // error describes them.
    auto picture = decode_grey_picture(bytes);
    if (!picture) {
        return Error{QR_BAD_FORMAT_PREFIX + picture.error().message};
    }
    return read_qr_picture(*picture);
}

Result<std::string> read_qr_file(const std::string& path) {
    auto bytes = read_whole_file(path);
    if (!bytes) {
        return Error{QR_READ_FAILED_PREFIX + bytes.error().message};
    }
    return read_qr_bytes(*bytes);
}

} // namespace tavrosel::entry
