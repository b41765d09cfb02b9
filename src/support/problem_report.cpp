#include "support/problem_report.h"

#include <exception>
#include <utility>

#include "api/body_limits.h"
#include "api/server_requests.h"
#include "common/http_status.h"
#include "common/strict_json.h"
#include "common/text.h"
#include "platform/environment.h"
#include "updater/app_identity.h"

namespace tavrosel::support {

std::string device_model() {
    return platform::env_var("COMPUTERNAME").value_or(FALLBACK_DEVICE_MODEL);
}

std::string problem_report_body(std::string_view note, std::string_view activity_text,
                                std::string_view device) {
    const std::string trimmed = text::trim(note);
    json::Json body = json::Json::object();
    // The JSON writer refuses broken UTF-8, so every text goes through the lossy decoder first.
    body["device_model"] = text::decode_utf8_lossy(device);
    body["os_version"] = "Windows x64 (Zero-WebView Zembra)";
    body["app_version"] = std::string(APP_VERSION_NAME) + "+" + std::to_string(APP_VERSION_CODE) +
                          " (Windows Zembra)";
    body["error_type"] = "TAVROSEL_ZEMBRA_REPORT";
    body["error_message"] =
        trimmed.empty() ? std::string(BLANK_NOTE_MESSAGE) : text::decode_utf8_lossy(trimmed);
    body["stack_trace"] = nullptr;
    body["additional_info"] = text::decode_utf8_lossy(activity_text);
    return json::dump_compact(body);
}

// The transport error is tested first, since a status exists only when an exchange took place. A
// 204 counts as success, while a 302 is reported as a refusal.
ReportOutcome judge_report_reply(const Result<updater::ExchangeResponse>& exchanged) {
    if (!exchanged) {
        return {false, "Gagal kirim laporan kendala: " + exchanged.error().message};
    }
    if (exchanged->status < 200 || exchanged->status > 299) {
        return {false,
                "Server menolak laporan (HTTP " + http_status_text(exchanged->status) + ")."};
    }
    return {true, "Laporan kendala berhasil dikirim ke server."};
}

asio::awaitable<ReportOutcome> post_problem_report(updater::HttpExchange exchange,
                                                   std::string base_url, std::string body) {
    while (!base_url.empty() && base_url.back() == '/') {
        base_url.pop_back();
    }
    updater::ExchangeRequest request;
    request.method = updater::ExchangeMethod::Post;
    request.url = base_url + std::string(api::server_requests::REPORT_ERROR);
    request.accept = "application/json";
    request.max_body_bytes = api::body_limit::SMALL;
    request.content_type = "application/json";
    request.body = std::move(body);
    Result<updater::ExchangeResponse> exchanged = Error{"permintaan tidak terkirim"};
    try {
        exchanged = co_await exchange(std::move(request));
    } catch (const std::exception& e) {
        exchanged = Error{e.what()};
    }
    co_return judge_report_reply(exchanged);
}

void apply_report_outcome(const ReportOutcome& outcome, std::string& note) {
    if (outcome.success) {
        note.clear();
    }
}

} // namespace tavrosel::support
