#pragma once

// Reading the exam text out of a QR picture chosen in the QR dialog. Runs synchronously (the
// dialog calls it on the UI thread); every failure is the dialog's ready-to-show message.

#include <string>
#include <string_view>

#include "common/result.h"
#include "entry/grey_picture.h"

namespace tavrosel::entry {

// ---- dialog texts ----

constexpr const char* QR_DIALOG_TITLE = "Scan QR Code Ujian";
constexpr const char* QR_DIALOG_HEADING = "Pemindai Gambar QR Pure-Zembra";
constexpr const char* QR_DIALOG_HINT = "Pilih file gambar QR Code (.png / .jpg) dari komputer ini "
                                       "atau ketik token secara manual.";
constexpr const char* QR_FILE_DIALOG_TITLE = "Pilih Gambar QR Code Ujian";
constexpr const char* QR_FILTER_IMAGES_LABEL = "Gambar QR (*.png;*.jpg;*.jpeg;*.bmp)";
constexpr const char* QR_FILTER_IMAGES_PATTERN = "*.png;*.jpg;*.jpeg;*.bmp";
constexpr const char* QR_FILTER_ALL_LABEL = "Semua File (*.*)";
constexpr const char* QR_FILTER_ALL_PATTERN = "*.*";

constexpr const char* QR_READ_FAILED_PREFIX = "Gagal membaca file gambar QR: ";
constexpr const char* QR_BAD_FORMAT_PREFIX = "Format gambar tidak dikenali (gunakan PNG/JPG/BMP): ";
constexpr const char* QR_NOT_FOUND = "QR Code tidak ditemukan pada gambar yang dipilih.";
constexpr const char* QR_UNREADABLE =
    "QR Code terdeteksi tetapi gagal dibaca. Pastikan gambar QR jelas dan tidak terpotong.";

// "Gambar terlalu besar untuk dipindai (30000 × 30000 piksel, maksimal 40 juta piksel). …": a
// picture over MAX_PICTURE_PIXELS, refused from its header before anything is decoded.
[[nodiscard]] std::string qr_picture_too_large_text(const PictureSize& size);

// ---- decoding ----

// The trimmed text of the first QR symbol, in the reader's order, that decodes to non-blank text.
// Errors: QR_NOT_FOUND, QR_UNREADABLE.
[[nodiscard]] Result<std::string> read_qr_picture(const GreyPicture& picture);

// Decodes a PNG, JPEG or BMP picture (by content) and reads it. Errors: qr_picture_too_large_text,
// QR_BAD_FORMAT_PREFIX + the image decoder's description, or those of read_qr_picture.
[[nodiscard]] Result<std::string> read_qr_bytes(std::string_view bytes);

// Reads the whole file, then read_qr_bytes. Error for an unreadable file: QR_READ_FAILED_PREFIX
// + the system's description.
[[nodiscard]] Result<std::string> read_qr_file(const std::string& path);

} // namespace tavrosel::entry
