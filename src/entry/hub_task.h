#pragma once

// Loading a hub session from the exam server: the JSON answer, a redirect straight to a single
// exam, or the HTML page read as a fallback. Runs on the async runtime.

#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "api/api_client.h"
#include "common/result.h"
#include "entry/hub_records.h"

namespace tavrosel::entry {

// The session key of a hub address: its "choose"/"go" segment, else the whole address trimmed
// and upper-cased.
[[nodiscard]] std::string hub_key_of(std::string_view address);

// The request path for a key, "/hub/choose/{key}?format=json", the key as one path segment.
[[nodiscard]] std::string hub_choose_path(std::string_view key);

// The session for a server that sent the student on to one exam at `final_url`.
[[nodiscard]] HubChooseResponse single_exam_session(const std::string& key,
                                                    const std::string& final_url);

// Reads the hub HTML page: the <h1> title (else "Sesi Hub {key}") and every anchor to an
// http(s) address, with its bold label, its text or "Link Ujian {n}", and its "Jadwal Aktif:"
// schedule. Never fails: a page without usable anchors gives a session without links.
[[nodiscard]] HubChooseResponse parse_hub_page(std::string_view body, const std::string& key);

// The answer for a response, given the key: a final address outside "/hub/choose/" is a single
// exam; a JSON answer with `success` is taken as it is; a refusal with a message is that message;
// anything else is read as the HTML page.
[[nodiscard]] Result<HubChooseResponse>
read_hub_response(const std::string& key, const std::string& final_url, const std::string& body);

// GET "/hub/choose/{key}?format=json" at the client's base URL. A transport failure gives
// "Gagal memuat daftar link Hub: {error}".
[[nodiscard]] asio::awaitable<Result<HubChooseResponse>> load_hub_session(api::ApiClient client,
                                                                          std::string address);

} // namespace tavrosel::entry
