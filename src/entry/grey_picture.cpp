#include "entry/grey_picture.h"

#include <climits>
#include <memory>

// A private build of stb_image that knows only the three accepted formats, so a GIF, PSD or TGA
// is refused by the decoder itself rather than decoded by accident. STB_IMAGE_STATIC keeps every
// symbol inside this file, apart from the shared libstb that other code may link.
// GCC at -O3 inlines stb's buffer refill into decode_grey_picture and then cannot see that the
// callback fields it warns about are never read for a decode from memory.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#include <stb_image.h>

namespace tavrosel::entry {

Result<GreyPicture> decode_grey_picture(std::string_view bytes) {
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
        return Error{"file terlalu besar"};
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> data(
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                              static_cast<int>(bytes.size()), &width, &height, &channels, 1),
        &stbi_image_free);
    if (!data) {
        const char* reason = stbi_failure_reason();
        return Error{reason != nullptr ? reason : "unknown image type"};
    }
    GreyPicture picture;
    picture.width = width;
    picture.height = height;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    picture.pixels.assign(data.get(), data.get() + count);
    return picture;
}

} // namespace tavrosel::entry
