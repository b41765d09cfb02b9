#pragma once

// The QR dialog window: the dark box with the heading and the current message, and its three
// buttons. It only reports the buttons; the frame runs the file choice.

#include <string>

namespace tavrosel::entry {

struct QrDialogActions {
    bool cancel = false;      // "Batal"
    bool type_token = false;  // "Ketik Token"
    bool choose_file = false; // "Pilih Gambar QR"
};

// Draws the window titled "Scan QR Code Ujian" showing `message`.
QrDialogActions draw_qr_dialog(const std::string& message);

} // namespace tavrosel::entry
