#pragma once

// What the window shell asks of the system's window layer before and while it makes its window:
// the ways of making an OpenGL context, and the keyboard's text input set up so that the start
// does not pay for what this keyboard cannot use.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavrosel::platform {

// A way of making an OpenGL context. Native: the window system's own (GLX on X11, WGL on
// Windows). Egl: EGL on the same window.
enum class GlContextApi { Native, Egl };

// The ways to try, in order, each after the one before could not make a context. X11: EGL
// (its driver loads faster and reads no GLX configurations), then GLX. Windows: WGL only.
[[nodiscard]] std::span<const GlContextApi> gl_context_apis();

// How the activity log names a way: "EGL", "GLX", "WGL".
[[nodiscard]] std::string_view gl_context_api_name(GlContextApi api);

// Holds the text input setup from before the window system is initialised (glfwInit) until
// right after it; undoes what it changed in this process's environment when it goes, so that
// programs started later see the user's own. Nothing to undo on Windows.
class TextInputSetup {
public:
    TextInputSetup() = default;
    ~TextInputSetup();
    TextInputSetup(TextInputSetup&& other) noexcept;
    TextInputSetup& operator=(TextInputSetup&&) = delete;
    TextInputSetup(const TextInputSetup&) = delete;
    TextInputSetup& operator=(const TextInputSetup&) = delete;

    // Whether the compose table (dead keys, the Compose key) is left out of this start.
    [[nodiscard]] bool compose_skipped() const { return skipped_; }

private:
    friend TextInputSetup prepare_text_input();
    bool skipped_ = false;
    std::optional<std::string> previous_; // the variable's value before (nothing: unset)
};

// X11: libX11's input method reads and parses the locale's whole compose table (thousands of
// sequences) when the window system is initialised. That table serves only keys that start a
// sequence: dead keys and the Compose key. When the keyboard map has none, the user set no input
// method (XMODIFIERS) and no compose file of their own (XCOMPOSEFILE), the table is left out
// (an empty compose file for the duration of the setup); typing is the same. Otherwise nothing
// changes. Call before glfwInit, keep the result until it returns. UI thread.
[[nodiscard]] TextInputSetup prepare_text_input();

// The decision above on its parts: the values of XMODIFIERS and XCOMPOSEFILE (nothing: unset)
// and whether the keyboard map holds a dead key or the Compose key (nothing: the map could not
// be read, so the table stays).
[[nodiscard]] bool compose_table_needed(const std::optional<std::string>& xmodifiers,
                                        const std::optional<std::string>& xcomposefile,
                                        std::optional<bool> keymap_has_compose_keys);

} // namespace tavrosel::platform
