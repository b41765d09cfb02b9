#include "storage/app_config.h"

#include <cmath>

#include "common/strict_json.h"
#include "common/text.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "storage/atomic_file.h"
#include "storage/data_paths.h"
#include "storage/deployment.h"

#ifndef TAVROSEL_DEFAULT_BASE_URL
#error "TAVROSEL_DEFAULT_BASE_URL must be set by the build"
#endif
#ifndef TAVROSEL_FALLBACK_EXIT_PASSWORD_HASH
#error "TAVROSEL_FALLBACK_EXIT_PASSWORD_HASH must be set by the build"
#endif

namespace tavrosel::storage {

const char* const DEFAULT_BASE_URL = TAVROSEL_DEFAULT_BASE_URL;
const char* const FALLBACK_EXIT_PASSWORD_HASH = TAVROSEL_FALLBACK_EXIT_PASSWORD_HASH;

namespace {

std::string join(const std::string& dir, const std::string& name) {
    return platform::utf8_string(platform::fs_path(dir) / name);
}

float clamp_zoom(float z) {
    if (z < ZOOM_MIN) {
        return ZOOM_MIN;
    }
    if (z > ZOOM_MAX) {
        return ZOOM_MAX;
    }
    return z;
}

} // namespace

std::optional<std::string> normalize_origin(std::string_view input) {
    std::string s = text::trim(input);
    while (!s.empty() && s.back() == '/') {
        s.pop_back();
    }
    if (s.empty()) {
        return std::nullopt;
    }
    if (s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0) {
        return s;
    }
    return "https://" + s;
}

std::string normalize_base_url(std::string_view input) {
    return normalize_origin(input).value_or(default_base_url());
}

namespace {

std::optional<AppConfig> read_config_file() {
    const auto doc = read_json_file(join(data_dir(), "config.json"));
    if (!doc) {
        return std::nullopt;
    }
    AppConfig cfg;
    json::ObjectReader rd(*doc, doc->root());
    if (!rd.has("base_url") || !rd.has("zoom_scale")) {
        return std::nullopt;
    }
    rd.text("base_url", cfg.base_url);
    rd.number_f32("zoom_scale", cfg.zoom_scale);
    // A technician's setting: a value this build does not know draws as a PC nobody configured,
    // without costing the other settings.
    std::string renderer = "auto";
    rd.text("renderer", renderer);
    cfg.renderer = parse_renderer_choice(renderer).value_or(RendererChoice::Auto);
    if (!rd.finish()) {
        return std::nullopt;
    }
    return cfg;
}

} // namespace

AppConfig load_config(const std::optional<std::string>& cli_base_url) {
    return load_config(cli_base_url, default_base_url());
}

AppConfig load_config(const std::optional<std::string>& cli_base_url,
                      const std::string& default_origin) {
    AppConfig cfg = read_config_file().value_or(
        AppConfig{default_origin, ZOOM_DEFAULT, RendererChoice::Auto, {}});
    const std::string stored = normalize_origin(cfg.base_url).value_or(default_origin);
    if (const auto env = platform::env_var("TAVROSEL_BASE_URL"); env && !text::is_blank(*env)) {
        cfg.base_url = *env;
    }
    if (cli_base_url && !text::is_blank(*cli_base_url)) {
        cfg.base_url = *cli_base_url;
    }
    cfg.base_url = normalize_origin(cfg.base_url).value_or(default_origin);
    if (cfg.base_url != stored) {
        cfg.saved_base_url = stored;
    }
    cfg.zoom_scale = std::isnan(cfg.zoom_scale) ? ZOOM_DEFAULT : clamp_zoom(cfg.zoom_scale);
    return cfg;
}

std::optional<RendererChoice> parse_renderer_choice(std::string_view text) {
    if (text == "auto") {
        return RendererChoice::Auto;
    }
    if (text == "gl") {
        return RendererChoice::Gl;
    }
    if (text == "cpu") {
        return RendererChoice::Cpu;
    }
    return std::nullopt;
}

const char* renderer_choice_name(RendererChoice choice) {
    switch (choice) {
    case RendererChoice::Gl:
        return "gl";
    case RendererChoice::Cpu:
        return "cpu";
    case RendererChoice::Auto:
        break;
    }
    return "auto";
}

std::string config_json(const AppConfig& config) {
    json::Json obj = json::Json::object();
    obj["base_url"] =
        normalize_base_url(config.saved_base_url.empty() ? config.base_url : config.saved_base_url);
    // NaN stays NaN through the clamp and is written as null, which the next load rejects.
    obj["zoom_scale"] = json::float32(
        std::isnan(config.zoom_scale) ? config.zoom_scale : clamp_zoom(config.zoom_scale));
    if (config.renderer != RendererChoice::Auto) {
        obj["renderer"] = renderer_choice_name(config.renderer);
    }
    return json::dump_indented(obj);
}

Status save_config(const AppConfig& config) {
    return write_atomic(join(data_dir(), "config.json"), config_json(config));
}

} // namespace tavrosel::storage
