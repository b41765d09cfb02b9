#pragma once

// Replies of the exam server's entry endpoints: code resolution and active tokens (hub sessions
// are in hub_records.h).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "entry/hub_records.h"

namespace tavrosel::entry {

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

// Strict readers; the error is the JSON reader's description.
[[nodiscard]] Result<ResolveExamResponse> parse_resolve_response(std::string_view body);
[[nodiscard]] Result<ActiveTokensResponse> parse_active_tokens(std::string_view body);

// A resolution answer counts when `success` is true or `status` is exactly "success", and it
// names an address (`exam_url`, else `url`). Returns that address, or empty when not accepted.
[[nodiscard]] std::string accepted_exam_address(const ResolveExamResponse& r);

// The answer the client builds itself for an address opened without asking the server.
[[nodiscard]] ResolveExamResponse direct_target(const std::string& address,
                                                const std::string& host);

} // namespace tavrosel::entry
