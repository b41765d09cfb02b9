#pragma once

#include <string_view>

// Every exchange with the school's exam server, as the path after the origin. Request code takes
// its path from here, so that the server interface can be read in one place.
namespace tavrosel::api::server_requests {

// ---- CBT ----
// GET with the query pairs `code` and `format`=json appended.
inline constexpr std::string_view CBT_INDEX = "/cbt/login";
// POST, form body; the answer sets the session cookie for the next two requests.
inline constexpr std::string_view CBT_LOGIN = "/cbt/login?format=json";
// GET CBT_EXAM_PREFIX + {token} + JSON_FORMAT_QUERY.
inline constexpr std::string_view CBT_EXAM_PREFIX = "/cbt/exam/";
// POST, form body.
inline constexpr std::string_view CBT_SUBMIT = "/cbt/submit?format=json";

// ---- reachability and directory ----
inline constexpr std::string_view PING = "/api/report-error/ping";
inline constexpr std::string_view STUDENTS_DIRECTORY = "/api/students-directory?full=1";

// ---- entry ----
// GET with the query pair `code` appended.
inline constexpr std::string_view RESOLVE_EXAM = "/api/resolve-exam";
// GET TOKEN_PREFIX + {code}.
inline constexpr std::string_view TOKEN_PREFIX = "/api/token/";
inline constexpr std::string_view ACTIVE_TOKENS = "/api/active-tokens";
// GET HUB_CHOOSE_PREFIX + {key} + JSON_FORMAT_QUERY; may answer with HTML or a redirect.
inline constexpr std::string_view HUB_CHOOSE_PREFIX = "/hub/choose/";

// ---- support ----
// GET with the query pairs `app` and `version_code` appended.
inline constexpr std::string_view CHECK_UPDATE = "/api/check-update";
// POST, JSON body.
inline constexpr std::string_view REPORT_ERROR = "/api/report-error";
// Fetched by the lab agent's repair command, not by the client.
inline constexpr std::string_view AGENT_CLEANER_SCRIPT = "/agent_cleaner.ps1";

// The query that the JSON variants of page paths carry.
inline constexpr std::string_view JSON_FORMAT_QUERY = "?format=json";

} // namespace tavrosel::api::server_requests
