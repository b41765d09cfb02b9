// QR pictures chosen by the user: any bytes either decode to a picture and are read, or are
// refused with the dialog's message.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "entry/qr_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)tavrosel::entry::read_qr_bytes(bytes);
    return 0;
}
