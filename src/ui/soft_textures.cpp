#include "ui/soft_textures.h"

namespace tavrosel::ui {

SoftTextureMaker::~SoftTextureMaker() {
    for (const auto& [id, pixels] : pixels_) {
        renderer_.forget_texture(id);
    }
}

ImTextureID SoftTextureMaker::create(const Picture& picture) {
    const size_t bytes =
        static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4;
    if (picture.width <= 0 || picture.height <= 0 || picture.rgba.size() != bytes) {
        return nullptr;
    }
    auto pixels = std::make_unique<std::vector<std::uint8_t>>(picture.rgba);
    const auto id = static_cast<ImTextureID>(pixels.get());
    renderer_.set_texture(id,
                          raster::Texture{pixels->data(), picture.width, picture.height, false});
    pixels_.emplace(id, std::move(pixels));
    return id;
}

void SoftTextureMaker::release(ImTextureID texture) {
    // The renderer lets go of the pixels before they are freed.
    if (pixels_.count(texture) > 0) {
        renderer_.forget_texture(texture);
        pixels_.erase(texture);
    }
}

} // namespace tavrosel::ui
