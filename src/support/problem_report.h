#pragma once

// The problem report: who sends it (PC and build), the note, and the activity of the last hour.

#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "updater/http_exchange.h"

namespace tavrosel::support {

inline constexpr const char* REPORT_BUSY_TEXT = "Mengirim laporan...";
inline constexpr const char* FALLBACK_DEVICE_MODEL = "Windows Zembra PC";
inline constexpr const char* BLANK_NOTE_MESSAGE = "Laporan aktivitas Windows Zembra";

// COMPUTERNAME, or FALLBACK_DEVICE_MODEL when it is unset or not valid Unicode.
[[nodiscard]] std::string device_model();

// The compact JSON body, keys in the server's order, `stack_trace` null. `note` is trimmed (a
// blank note sends BLANK_NOTE_MESSAGE); `activity_text` is sent exactly as given.
[[nodiscard]] std::string problem_report_body(std::string_view note, std::string_view activity_text,
                                              std::string_view device);

struct ReportOutcome {
    bool success = false;
    std::string message; // ready to show as a toast (plain on success, error otherwise)
};

// The server's answer: 2xx is success without reading the body.
[[nodiscard]] ReportOutcome judge_report_reply(const Result<updater::ExchangeResponse>& exchanged);

// POSTs `body` to base URL + "/api/report-error" as JSON. Runs on the async runtime.
[[nodiscard]] asio::awaitable<ReportOutcome>
post_problem_report(updater::HttpExchange exchange, std::string base_url, std::string body);

// UI thread, when the report task has finished: a success empties the note, a failure keeps it so
// that the user can send again.
void apply_report_outcome(const ReportOutcome& outcome, std::string& note);

} // namespace tavrosel::support
