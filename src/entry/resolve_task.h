#pragma once

// Resolving an entered token or address into an exam address: the exam server's two resolution
// endpoints, tried in order, and the target built without asking for an address that is opened
// directly. Runs on the async runtime; touches nothing but its own copies.

#include <string>

#include <asio/awaitable.hpp>

#include "api/api_client.h"
#include "common/result.h"
#include "entry/entry_records.h"

namespace tavrosel::entry {

// The title given to an accepted answer that names none.
constexpr const char* DEFAULT_EXAM_TITLE = "Ujian SMKN 1 Pelandra";
constexpr const char* EMPTY_ENTRY_ERROR = "Kode token atau URL ujian tidak boleh kosong.";

// "/api/resolve-exam?code={code}", then "/api/token/{code}" (the code as one path segment),
// whatever their HTTP status. The first accepted answer wins, with `exam_url` set to the chosen
// address, `code` defaulting to the asked code and `title` to DEFAULT_EXAM_TITLE. A refusal with
// a message ends the search with that message. Otherwise the last failure: "Koneksi gagal ke
// server: {error}" or "Respons server tidak dikenal untuk token '{code}'."; a base URL that forms
// no valid URL gives the URL parser's description.
[[nodiscard]] asio::awaitable<Result<ResolveExamResponse>> resolve_exam_code(api::ApiClient client,
                                                                             std::string code);

// The whole resolution of a submitted text (already trimmed): cleaning and unwrapping, a hub key
// resolved at the server, a direct target for an address, else the token (or the working text
// when no token is left) resolved at the server. Fails with EMPTY_ENTRY_ERROR when nothing is
// left after cleaning.
[[nodiscard]] asio::awaitable<Result<ResolveExamResponse>>
resolve_entry_input(api::ApiClient client, std::string input);

// The direct target for a working text that looks like an address: "https://" prefixed when it
// has no http(s) scheme, the host from the parsed address (none when it does not parse).
[[nodiscard]] ResolveExamResponse direct_entry_target(const std::string& working);

} // namespace tavrosel::entry
