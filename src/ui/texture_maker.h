#pragma once

// Textures for pictures, made by whichever renderer draws the window: the window shell creates
// the one for the path in use (OpenGL, or the CPU renderer) and hands it to the application. UI
// thread only, between frames or inside one (never while the renderer draws).

#include <imgui.h>

#include "ui/picture.h"

namespace tavrosel::ui {

class TextureMaker {
public:
    virtual ~TextureMaker() = default;
    // A texture holding the picture's pixels (the maker copies them); nullptr when the renderer
    // cannot make one. The id is drawn with ImGui::Image and the like.
    [[nodiscard]] virtual ImTextureID create(const Picture& picture) = 0;
    // Frees a texture this maker created; the id must not be drawn afterwards.
    virtual void release(ImTextureID texture) = 0;
};

} // namespace tavrosel::ui
