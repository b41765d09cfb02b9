#include "platform/window_system.h"

#include <array>

namespace tavrosel::platform {

std::span<const GlContextApi> gl_context_apis() {
    static constexpr std::array<GlContextApi, 1> APIS = {GlContextApi::Native};
    return APIS;
}

std::string_view gl_context_api_name(GlContextApi api) {
    return api == GlContextApi::Egl ? "EGL" : "WGL";
}

// Windows composes dead keys in the keyboard layout itself; there is no table to leave out.
TextInputSetup prepare_text_input() { return {}; }

} // namespace tavrosel::platform
