#pragma once

// The body limit of each kind of request: what it carries, with room to spare. Light enough for
// the modules that only describe requests (the updater's and the support requests).

#include <cstdint>
#include <string>

namespace tavrosel::api {

// A bigger body is refused while it arrives (HttpRequest::max_body_bytes).
namespace body_limit {
inline constexpr std::uint64_t KB = 1024;
inline constexpr std::uint64_t MB = 1024 * KB;
// Short JSON answers: the ping, the update check, resolve and token look-ups, the CBT index, the
// problem report's reply, the proctor's exit lock and the lab agent's status.
inline constexpr std::uint64_t SMALL = 64 * KB;
// A reply of a few records or a small page: the CBT submission's answer, the hub session.
inline constexpr std::uint64_t REPLY = 2 * MB;
// Lists of a whole school: the students directory, the active tokens.
inline constexpr std::uint64_t LIST = 4 * MB;
// Everything one exam needs (the exam load, and the login that may answer with the exam's page)
// and a Google Form page (the form, or Google's answer to a post); the largest forms seen are
// under 0.4 MB, an exam of a few hundred questions about as much.
inline constexpr std::uint64_t EXAM = 8 * MB;
inline constexpr std::uint64_t FORM_PAGE = 8 * MB;
} // namespace body_limit

// "balasan server terlalu besar (lebih dari 8 MB)": the body_error of a refused body.
[[nodiscard]] std::string body_too_large_text(std::uint64_t limit);

} // namespace tavrosel::api
