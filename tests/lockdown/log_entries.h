#pragma once

// Reads back the activity log that the code under test wrote.

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "storage/activity_log.h"
#include "storage/atomic_file.h"

namespace tavrosel::testing {

// (category, message) of every entry, oldest first; empty when there is no log.
inline std::vector<std::pair<std::string, std::string>> activity_entries() {
    std::vector<std::pair<std::string, std::string>> out;
    const auto bytes = storage::read_file(storage::activity_log_path());
    if (!bytes) {
        return out;
    }
    for (const auto& e : nlohmann::json::parse(*bytes)) {
        out.emplace_back(e.at("category").get<std::string>(), e.at("message").get<std::string>());
    }
    return out;
}

} // namespace tavrosel::testing
