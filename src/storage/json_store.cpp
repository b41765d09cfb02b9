#include "storage/json_store.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <unordered_map>

#include "common/strict_json.h"
#include "common/text.h"
#include "platform/environment.h"
#include "platform/files.h"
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

namespace fs = std::filesystem;

namespace {

constexpr const char* DATA_DIR_NAME = "TavroselExamZembra";
constexpr const char* MACHINE_DIR_NAME = "TavroselExamBrowser";

std::string join(const std::string& dir, const std::string& name) {
    return platform::utf8_string(platform::fs_path(dir) / name);
}

// "config.json" -> "config.tmp"; "name" -> "name.tmp".
std::string temp_path_for(const std::string& path) {
    fs::path p = platform::fs_path(path);
    p.replace_extension("tmp");
    return platform::utf8_string(p);
}

// "active_session.json" -> "active_session.9f3c0a6e12b4d857.tmp".
std::string unique_temp_path_for(const std::string& path) {
    static std::mutex mutex;
    static std::mt19937_64 random{std::random_device{}()};
    std::uint64_t n = 0;
    {
        std::lock_guard<std::mutex> guard(mutex);
        n = random();
    }
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex(16, '0');
    for (char& c : hex) {
        c = DIGITS[n & 0xF];
        n >>= 4;
    }
    fs::path p = platform::fs_path(path);
    p.replace_extension(hex + ".tmp");
    return platform::utf8_string(p);
}

// A failed write leaves its temporary file at whatever size it reached, which on a full disk is
// all the space there was; left there, it keeps every other file (a failed submission on its way
// into the retry queue) from being written until this one is written again. Only a plain file
// is removed: whatever else sits under that name is not ours.
void discard_temp(const std::string& tmp) {
    std::error_code ec;
    const fs::path p = platform::fs_path(tmp);
    if (fs::is_regular_file(fs::symlink_status(p, ec))) {
        fs::remove(p, ec);
    }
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

// Only a path inside the data folder's place in the temporary directory is in question; that
// folder is this user's own only when ensure_private_dir says so, asked anew every time.
Status check_location(const std::string& path) {
    const std::string private_dir = platform::private_temp_dir_path(DATA_DIR_NAME);
    const fs::path relative = platform::fs_path(path).lexically_normal().lexically_relative(
        platform::fs_path(private_dir));
    if (relative.empty() || *relative.begin() == "..") {
        return {};
    }
    return platform::ensure_private_dir(private_dir);
}

std::string data_dir() {
    const auto local = platform::env_var("LOCALAPPDATA");
    if (!local || local->empty()) {
        std::string dir = platform::private_temp_dir_path(DATA_DIR_NAME);
        // Asked anew at every call, like check_location does: someone else may have planted or
        // opened the folder since. A refusal surfaces at the next file operation.
        (void)platform::ensure_private_dir(dir);
        return dir;
    }
    std::string dir = join(*local, DATA_DIR_NAME);
    // Made the first time this path is asked for, not at every call: every file name the client
    // builds asks for it, the autosave in some frames. A folder removed later is made again by
    // write_atomic, which makes a file's parent.
    static std::mutex mutex;
    static std::string made;
    const std::lock_guard<std::mutex> guard(mutex);
    if (dir != made) {
        std::error_code ec;
        fs::create_directories(platform::fs_path(dir),
                               ec); // a failure surfaces at the next file operation
        made = dir;
    }
    return dir;
}

std::string machine_dir() {
    const auto program_data = platform::env_var("ProgramData");
    const std::string base = (program_data && !program_data->empty())
                                 ? *program_data
                                 : platform::default_program_data_dir();
    return join(base, MACHINE_DIR_NAME);
}

std::recursive_mutex& file_lock(const std::string& path) {
    // One lock per path for the life of the process; the map only grows by the few files the
    // client owns.
    static std::mutex map_mutex;
    static std::unordered_map<std::string, std::unique_ptr<std::recursive_mutex>> locks;
    std::error_code ec;
    auto key = platform::utf8_string(fs::weakly_canonical(platform::fs_path(path), ec));
    if (ec) {
        key = path;
    }
    std::lock_guard<std::mutex> guard(map_mutex);
    auto& slot = locks[key];
    if (!slot) {
        slot = std::make_unique<std::recursive_mutex>();
    }
    return *slot;
}

Status write_atomic(const std::string& path, std::string_view bytes, FileScope scope) {
    std::lock_guard<std::recursive_mutex> guard(file_lock(path));
    if (auto st = check_location(path); !st) {
        return Error{"create_dir_all gagal: " + st.message()};
    }
    const fs::path parent = platform::fs_path(path).parent_path();
    if (!parent.empty()) {
        if (scope == FileScope::Machine) {
            if (auto st = platform::create_shared_dir(platform::utf8_string(parent)); !st) {
                return Error{"create_dir_all gagal: " + st.message()};
            }
        } else {
            std::error_code ec;
            fs::create_directories(parent, ec);
            if (ec) {
                return Error{"create_dir_all gagal: " + ec.message()};
            }
        }
    }
    const bool machine = scope == FileScope::Machine;
    const std::string tmp = machine ? unique_temp_path_for(path) : temp_path_for(path);
    const auto access =
        machine ? platform::FileAccess::SharedRead : platform::FileAccess::OwnerOnly;
    if (auto st = platform::write_file_durable(tmp, bytes, access); !st) {
        discard_temp(tmp);
        return Error{"tulis file temp gagal: " + st.message()};
    }
    // The old file is never deleted first: the rename replaces it in one step, so a reader or a
    // crash sees either the old or the new content, never a missing file.
    if (auto st = platform::replace_file(tmp, path); !st) {
        discard_temp(tmp);
        return Error{"rename atomic gagal: " + st.message()};
    }
    return {};
}

std::optional<std::string> read_file(const std::string& path) {
    if (!check_location(path)) {
        return std::nullopt;
    }
    std::ifstream in(platform::fs_path(path), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return std::move(ss).str();
}

void remove_file(const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(file_lock(path));
    if (!check_location(path)) {
        return;
    }
    std::error_code ec;
    fs::remove(platform::fs_path(path), ec);
    // What a killed writer left of a replacement goes with the file.
    discard_temp(temp_path_for(path));
}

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
    const auto bytes = read_file(join(data_dir(), "config.json"));
    if (!bytes || !text::is_valid_utf8(*bytes)) {
        return std::nullopt;
    }
    auto doc = json::parse(*bytes);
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

std::uint64_t now_unix_secs() { return now_unix_ms() / 1000; }

std::uint64_t now_unix_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

} // namespace tavrosel::storage
