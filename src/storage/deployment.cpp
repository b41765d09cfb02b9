#include "storage/deployment.h"

#include <filesystem>

#include "common/strict_json.h"
#include "common/text.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "storage/app_config.h"
#include "storage/atomic_file.h"

namespace tavrosel::storage {

namespace {

std::optional<std::string> read_deployment_origin(const std::filesystem::path& file) {
    const auto doc = read_json_file(platform::utf8_string(file));
    if (!doc) {
        return std::nullopt;
    }
    json::ObjectReader rd(*doc, doc->root());
    std::string origin;
    rd.text("base_url", origin);
    if (!rd.finish()) {
        return std::nullopt;
    }
    return normalize_origin(origin);
}

} // namespace

DeploymentSettings read_deployment_settings(const std::string& dir) {
    const std::filesystem::path base = platform::fs_path(dir);
    DeploymentSettings settings;
    settings.base_url = read_deployment_origin(base / DEPLOYMENT_FILE_NAME);
    return settings;
}

const DeploymentSettings& deployment_settings() {
    // The installer changes these files only while no copy of the client runs.
    static const DeploymentSettings SETTINGS = [] {
        const std::string program = platform::program_path();
        if (program.empty()) {
            return DeploymentSettings{};
        }
        return read_deployment_settings(
            platform::utf8_string(platform::fs_path(program).parent_path()));
    }();
    return SETTINGS;
}

std::string default_base_url() { return deployment_settings().base_url.value_or(DEFAULT_BASE_URL); }

} // namespace tavrosel::storage
