#pragma once

// What the installer wrote beside the executable for this PC: the school's exam server, which the
// client takes as its built-in default (after --base-url, TAVROSEL_BASE_URL and config.json), and
// the school's own root certificates, trusted in addition to the public roots built into the
// program. Both live in the program's folder, which only an administrator can change.

#include <cstddef>
#include <optional>
#include <string>

namespace tavrosel::storage {

// {"base_url": "https://cbt.sekolah.sch.id"}; other keys are ignored.
inline constexpr const char* DEPLOYMENT_FILE_NAME = "deployment.json";
// One or more PEM certificates.
inline constexpr const char* SCHOOL_ROOTS_FILE_NAME = "school-ca.pem";
// A larger roots file is not read.
inline constexpr std::size_t MAX_SCHOOL_ROOTS_BYTES = std::size_t{1024} * 1024;

struct DeploymentSettings {
    // Normalised like normalize_base_url; nothing when the file is missing, unreadable, not the
    // record, or names nothing.
    std::optional<std::string> base_url;
    // The PEM text; empty when the file is missing, too large or holds no certificate.
    std::string school_roots_pem;
};

// Reads both files from `dir`; what cannot be used counts as absent, silently (like config.json).
[[nodiscard]] DeploymentSettings read_deployment_settings(const std::string& dir);

// The settings beside the running program, read at the first call and kept for the process.
[[nodiscard]] const DeploymentSettings& deployment_settings();

// The origin the client falls back to: the deployment file's, else DEFAULT_BASE_URL.
[[nodiscard]] std::string default_base_url();

} // namespace tavrosel::storage
