#pragma once

// Asking the exam server whether a newer Windows build exists, and what the client makes of the
// answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "common/result.h"
#include "updater/http_exchange.h"

namespace tavrosel::updater {

// The server's reply to the update check. Every key is optional; unknown keys are ignored.
struct UpdateCheckResponse {
    bool success = false;
    std::string app;
    std::uint32_t latest_version_code = 0; // names the downloaded files
    std::string latest_version_name;       // shown with "v" in front
    bool has_update = false;               // after check_for_update: the effective verdict
    std::string download_url;              // absolute URL of the Windows installer
    std::optional<std::string> fallback_zip_url;
    std::string file_size;        // human-readable, shown unchanged
    std::uint64_t file_bytes = 0; // raises the minimum accepted download size
    std::optional<std::string> sha256;
    std::string release_notes;
    std::string released_at;
    // Not a key of the reply: set by check_for_update when the check went over HTTPS from end to
    // end (the address and every redirect). Only such an offer is downloaded and installed.
    bool over_https = false;
};

// Reads the reply strictly (duplicate keys and wrong types fail). The error is the JSON reader's
// description with line and column.
[[nodiscard]] Result<UpdateCheckResponse> parse_update_check_response(std::string_view text);

// The server's `has_update`, kept only for this application and an `.exe` download (both
// compared ignoring ASCII case). Version codes are never compared here: the server decides.
[[nodiscard]] bool effective_has_update(const UpdateCheckResponse& reply);

// base URL + "/api/check-update?app=windows_zembra&version_code=101".
[[nodiscard]] std::string update_check_url(std::string_view base_url);

// The whole rule over what the exchange brought back; the HTTP status is not looked at.
// Errors: "Gagal cek update: {error}" when no answer came, "JSON update tidak valid: {error}"
// when its body broke off or does not parse.
[[nodiscard]] Result<UpdateCheckResponse>
judge_update_check(const Result<ExchangeResponse>& exchanged);

// Why a known update is neither downloaded nor installed, or nothing. The SHA-256 comes with the
// offer, so over plain http anyone on the network could send a file and its digest: only an offer
// checked over HTTPS with an https:// download is trusted.
[[nodiscard]] std::optional<std::string> install_refusal(const UpdateCheckResponse& update);

// Runs on the async runtime. `base_url` is the exam-server origin of the ApiClient; an https://
// origin is asked over HTTPS only (a redirect to http fails the check).
[[nodiscard]] asio::awaitable<Result<UpdateCheckResponse>> check_for_update(HttpExchange exchange,
                                                                            std::string base_url);

// ---- applying a result on the UI thread ----

inline constexpr const char* UPDATE_CHECK_BUSY_TEXT = "Memeriksa pembaruan aplikasi...";

struct UpdateCheckFeedback {
    bool clear_busy = false;          // a manual check clears `busy_message` first
    std::optional<std::string> toast; // nothing: show no toast
    bool toast_is_error = false;
    // The reply to keep as the known update; nothing leaves the known update as it is.
    std::optional<UpdateCheckResponse> store;
};

[[nodiscard]] UpdateCheckFeedback update_check_feedback(const Result<UpdateCheckResponse>& result,
                                                        bool manual);

// "Pembaruan tersedia: v{latest_version_name} ({file_size})", for the home screen.
[[nodiscard]] std::string update_available_text(const UpdateCheckResponse& update);
// "Cek Update (v1.0.1)".
[[nodiscard]] std::string check_update_button_text();

} // namespace tavrosel::updater
