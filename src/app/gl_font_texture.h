#pragma once

// The font atlas on the OpenGL path, uploaded by the shell rather than by ImGui's OpenGL 3
// backend, whose upload widens the atlas to RGBA first (four times the pixels, in memory and in
// the texture). Needs the window's context current on this thread, the UI thread.

#include <imgui.h>

namespace tavrosel::app {

class GlFontTexture {
public:
    GlFontTexture() = default;
    ~GlFontTexture(); // deletes the texture: the context must still be current
    GlFontTexture(const GlFontTexture&) = delete;
    GlFontTexture& operator=(const GlFontTexture&) = delete;

    // Makes the backend's device objects (shaders, buffers) on a one-pixel stand-in atlas, so
    // that the backend uploads nothing of the real one (upload does). Call once, after
    // ImGui_ImplOpenGL3_Init, before the backend's first NewFrame. False when the backend could
    // not make its objects (a shader that does not compile).
    [[nodiscard]] bool make_backend_objects();

    // Uploads the current context's atlas (baked now if it was not) in place of the texture
    // before, and sets it as the atlas's texture id. Where the context reads textures swizzled
    // (GL 3.3, or ARB_/EXT_texture_swizzle) the texture holds only the alpha (GL_R8, read as
    // white with that alpha); otherwise RGBA, as ImGui's own upload.
    // The atlas's CPU pixels stay for the caller to drop. False: no texture (out of memory or a
    // size the driver refuses); text then draws as blank boxes until the next upload.
    bool upload(ImFontAtlas& atlas);

    // Whether the last upload was the single-channel one.
    [[nodiscard]] bool single_channel() const { return single_channel_; }

private:
    unsigned int texture_ = 0;
    bool can_swizzle_ = false;
    bool single_channel_ = false;
};

} // namespace tavrosel::app
