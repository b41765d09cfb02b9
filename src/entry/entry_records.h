#pragma once

// Replies of the exam server's entry endpoints: code resolution, active tokens, hub sessions.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tavrosel::entry {

struct HubLink {
    std::string label;
    std::string url;
    std::string start_time;
    std::string end_time;
};

struct ResolveExamResponse {
    bool success = false;
    std::string status;
    std::string code;
    std::string exam_url;
    std::string url;
    std::string title;
    std::vector<HubLink> links;
    std::vector<std::string> allowed_domains;
    std::string exit_password_hash;
    std::string message;
};

struct ActiveTokenItem {
    std::string code;
    std::string title;
    std::string exam_url;
};

struct ActiveTokensResponse {
    bool success = false;
    std::uint64_t count = 0;
    std::vector<ActiveTokenItem> tokens;
};

struct HubChooseResponse {
    bool success = false;
    std::string code;
    std::string title;
    std::string now_time;
    std::uint64_t total_links = 0;
    std::vector<HubLink> links; // JSON key "active_links"
    std::string message;
};

// Strict readers; the error is the JSON reader's description.
[[nodiscard]] Result<ResolveExamResponse> parse_resolve_response(std::string_view body);
[[nodiscard]] Result<ActiveTokensResponse> parse_active_tokens(std::string_view body);
[[nodiscard]] Result<HubChooseResponse> parse_hub_choose(std::string_view body);

// A resolution answer counts when `success` is true or `status` is exactly "success", and it
// names an address (`exam_url`, else `url`). Returns that address, or empty when not accepted.
[[nodiscard]] std::string accepted_exam_address(const ResolveExamResponse& r);

// The answer the client builds itself for an address opened without asking the server.
[[nodiscard]] ResolveExamResponse direct_target(const std::string& address, const std::string& host);

} // namespace tavrosel::entry
