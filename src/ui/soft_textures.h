#pragma once

// Picture textures for the CPU renderer: the pixels are kept here and lent to the renderer.

#include <map>
#include <memory>
#include <vector>

#include "ui/soft_renderer.h"
#include "ui/texture_maker.h"

namespace tavrosel::ui {

class SoftTextureMaker final : public TextureMaker {
public:
    // The renderer must outlive this maker.
    explicit SoftTextureMaker(SoftRenderer& renderer) : renderer_(renderer) {}
    ~SoftTextureMaker() override;
    SoftTextureMaker(const SoftTextureMaker&) = delete;
    SoftTextureMaker& operator=(const SoftTextureMaker&) = delete;

    [[nodiscard]] ImTextureID create(const Picture& picture) override;
    void release(ImTextureID texture) override;

private:
    SoftRenderer& renderer_;
    // Keyed by the id handed out: the address of the pixel buffer, which never moves.
    std::map<ImTextureID, std::unique_ptr<std::vector<std::uint8_t>>> pixels_;
};

} // namespace tavrosel::ui
