#include "app/gl_font_texture.h"

#include <cstdint>

#include <GLFW/glfw3.h>
#include <imgui_impl_opengl3.h>

namespace tavrosel::app {

namespace {

// From glext.h (GL 3.0 and 3.3); the system's gl.h on Windows stops at OpenGL 1.1.
constexpr GLint R8_FORMAT = 0x8229;             // GL_R8
constexpr GLenum TEXTURE_SWIZZLE_RGBA = 0x8E46; // GL_TEXTURE_SWIZZLE_RGBA

ImTextureID as_texture_id(GLuint name) {
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(name));
}

// GL_TEXTURE_SWIZZLE_* is core from OpenGL 3.3; before, an extension. Needs a current context.
bool current_context_can_swizzle() {
    GLFWwindow* window = glfwGetCurrentContext();
    if (window == nullptr) {
        return false;
    }
    const int major = glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MAJOR);
    const int minor = glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MINOR);
    return major > 3 || (major == 3 && minor >= 3) ||
           glfwExtensionSupported("GL_ARB_texture_swizzle") == GLFW_TRUE ||
           glfwExtensionSupported("GL_EXT_texture_swizzle") == GLFW_TRUE;
}

} // namespace

GlFontTexture::~GlFontTexture() {
    if (texture_ != 0) {
        glDeleteTextures(1, &texture_);
    }
}

bool GlFontTexture::make_backend_objects() {
    can_swizzle_ = current_context_can_swizzle();
    ImGuiIO& io = ImGui::GetIO();
    // The backend widens whatever io.Fonts holds to RGBA and uploads it along with its shaders;
    // for a moment io.Fonts is an atlas of one white pixel, whose texture goes again at once.
    ImFontAtlas stand_in;
    stand_in.TexPixelsRGBA32 = static_cast<unsigned int*>(ImGui::MemAlloc(sizeof(unsigned int)));
    *stand_in.TexPixelsRGBA32 = 0xFFFFFFFFu;
    stand_in.TexWidth = 1;
    stand_in.TexHeight = 1;
    ImFontAtlas* const real = io.Fonts;
    io.Fonts = &stand_in;
    const bool made = ImGui_ImplOpenGL3_CreateDeviceObjects();
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    io.Fonts = real;
    return made;
}

bool GlFontTexture::upload(ImFontAtlas& atlas) {
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    if (can_swizzle_) {
        atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    } else {
        atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    if (texture_ != 0) {
        glDeleteTextures(1, &texture_);
        texture_ = 0;
    }
    atlas.SetTexID(nullptr);
    single_channel_ = false;
    if (pixels == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    GLint bound = 0;
    GLint alignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    (void)glGetError(); // only this upload's errors count below
    if (can_swizzle_) {
        // The backend's shader multiplies the vertex colour by the texel; read as (1, 1, 1, a)
        // the single channel gives exactly what the RGBA atlas (white, alpha a) gave.
        const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, TEXTURE_SWIZZLE_RGBA, swizzle);
        glTexImage2D(GL_TEXTURE_2D, 0, R8_FORMAT, width, height, 0, GL_RED, GL_UNSIGNED_BYTE,
                     pixels);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels);
    }
    const bool ok = glGetError() == GL_NO_ERROR;
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    if (!ok) {
        glDeleteTextures(1, &texture_);
        texture_ = 0;
        return false;
    }
    single_channel_ = can_swizzle_;
    atlas.SetTexID(as_texture_id(texture_));
    return true;
}

} // namespace tavrosel::app
