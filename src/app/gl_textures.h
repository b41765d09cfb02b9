#pragma once

// Picture textures on the OpenGL path. Needs the window's context current; the shell takes the
// maker back from the application before the context goes.

#include "ui/texture_maker.h"

namespace tavrosel::app {

class GlTextureMaker final : public ui::TextureMaker {
public:
    [[nodiscard]] ImTextureID create(const ui::Picture& picture) override;
    void release(ImTextureID texture) override;
};

} // namespace tavrosel::app
