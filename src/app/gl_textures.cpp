/*
 * Turns a picture's RGBA pixels into an OpenGL texture and deletes it on release; the texture's
 * name, widened to pointer size, serves as the ImGui id, with null for none.
 */
#include "app/gl_textures.h"

#include <cstdint>

#include <GLFW/glfw3.h>

namespace tavrosel::app {

ImTextureID GlTextureMaker::create(const ui::Picture& picture) {
    // Widened before multiplying so that large sizes do not overflow int; 200 by 100 needs 80000
    // bytes. Negative sizes are refused before the comparison.
    const auto bytes =
        static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4;
    if (picture.width <= 0 || picture.height <= 0 || picture.rgba.size() != bytes) {
        return nullptr;
    }
    // Remembers the current binding, restored below for whoever set it.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0) {
        return nullptr;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // RGBA rows are multiples of 4 bytes, so no padding is expected.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width, picture.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, picture.rgba.data());
    const bool ok = glGetError() == GL_NO_ERROR;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    if (!ok) {
        // Out of video memory, or a size the driver refuses: the picture shows its link instead.
        glDeleteTextures(1, &texture);
        return nullptr;
    }
    // ImGui's OpenGL 3 backend reads the id as a GLuint.
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture));
}

void GlTextureMaker::release(ImTextureID texture) {
    const auto name = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture));
    // 0 comes from the null id create returns on failure.
    if (name != 0) {
        glDeleteTextures(1, &name);
    }
}

} // namespace tavrosel::app
