#pragma once

// The settings record (config.json in the data directory) and the exam-server origin it names.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tavrosel::storage {

// Deployment settings supplied with the build (CMake cache variables).
extern const char* const DEFAULT_BASE_URL;
extern const char* const FALLBACK_EXIT_PASSWORD_HASH;

constexpr float ZOOM_MIN = 0.85f;
constexpr float ZOOM_MAX = 1.4f;
constexpr float ZOOM_DEFAULT = 1.05f;

// How the interface is drawn (config.json "renderer", the "--renderer" option).
enum class RendererChoice {
    Auto, // OpenGL 3 when the driver draws in hardware, else the CPU
    Gl,   // always OpenGL, also on a software driver
    Cpu,  // always the CPU, no OpenGL context at all
};

// "auto", "gl", "cpu"; nothing for any other text.
[[nodiscard]] std::optional<RendererChoice> parse_renderer_choice(std::string_view text);
[[nodiscard]] const char* renderer_choice_name(RendererChoice choice);

// The settings record (config.json), keys in this order. "renderer" is written only when it is
// not "auto", so that the file of a PC nobody configured keeps its two keys.
struct AppConfig {
    std::string base_url = DEFAULT_BASE_URL;
    float zoom_scale = ZOOM_DEFAULT;
    RendererChoice renderer = RendererChoice::Auto;
    // Not a key of the file: the origin config.json keeps while `base_url` came from --base-url
    // or TAVROSEL_BASE_URL. Such an origin is for this run only (a technician's test, the demo's
    // loopback server), so saving another setting (the scale) must not make it permanent. Empty:
    // `base_url` itself is saved; saving an address the user typed clears it.
    std::string saved_base_url;
};

// Blanks trimmed, every trailing "/" removed, "https://" put in front unless the text begins with
// "http://" or "https://" (exactly, lower case); nothing when nothing is left.
[[nodiscard]] std::optional<std::string> normalize_origin(std::string_view text);
// normalize_origin, with the built-in default (default_base_url(): the deployment file's origin,
// else DEFAULT_BASE_URL) when nothing is left.
[[nodiscard]] std::string normalize_base_url(std::string_view text);
// Reads config.json and applies TAVROSEL_BASE_URL and then `cli_base_url`; never fails. The
// origin is the first of --base-url, TAVROSEL_BASE_URL, config.json and `default_origin` (the
// built-in default unless a test names another); when an override won, `saved_base_url` holds
// the origin it replaced.
[[nodiscard]] AppConfig load_config(const std::optional<std::string>& cli_base_url);
[[nodiscard]] AppConfig load_config(const std::optional<std::string>& cli_base_url,
                                    const std::string& default_origin);
Status save_config(const AppConfig& config);
// config.json's bytes for `config` (normalised and clamped), as save_config writes them: the
// origin is `saved_base_url` when set, else `base_url`.
[[nodiscard]] std::string config_json(const AppConfig& config);

} // namespace tavrosel::storage
