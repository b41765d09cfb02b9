#include "updater/update_check.h"

#include <exception>
#include <utility>

#include "api/body_limits.h"
#include "api/reply.h"
#include "api/server_requests.h"
#include "common/strict_json.h"
#include "common/text.h"
#include "updater/app_identity.h"

namespace tavrosel::updater {

Result<UpdateCheckResponse> parse_update_check_response(std::string_view text) {
    auto doc = json::parse(text);
    if (!doc) {
        return doc.error();
    }
    UpdateCheckResponse r;
    json::ObjectReader rd(*doc, doc->root());
    // The reads are not checked one by one; finish below delivers the error, and a partly filled r
    // is then discarded. over_https is deliberately not read here, so a reply cannot set it and it
    // stays false until check_for_update decides.
    rd.boolean("success", r.success);
    rd.text("app", r.app);
    rd.integer("latest_version_code", r.latest_version_code);
    rd.text("latest_version_name", r.latest_version_name);
    rd.boolean("has_update", r.has_update);
    rd.text("download_url", r.download_url);
    rd.optional_text("fallback_zip_url", r.fallback_zip_url);
    rd.text("file_size", r.file_size);
    rd.integer("file_bytes", r.file_bytes);
    rd.optional_text("sha256", r.sha256);
    rd.text("release_notes", r.release_notes);
    rd.text("released_at", r.released_at);
    if (auto st = rd.finish(); !st) {
        return st.error();
    }
    return r;
}

bool effective_has_update(const UpdateCheckResponse& reply) {
    // A reply that names no app counts as ours; only a different name rules the offer out.
    const bool our_app = reply.app.empty() || text::iequals_ascii(reply.app, APP_KEY);
    return reply.has_update && our_app && text::ends_with_ascii_ci(reply.download_url, ".exe");
}

std::string update_check_url(std::string_view base_url) {
    while (!base_url.empty() && base_url.back() == '/') {
        base_url.remove_suffix(1);
    }
    return std::string(base_url) + std::string(api::server_requests::CHECK_UPDATE) +
           "?app=" + APP_KEY + "&version_code=" + std::to_string(APP_VERSION_CODE);
}

Result<UpdateCheckResponse> judge_update_check(const Result<ExchangeResponse>& exchanged) {
    // An answer whose body broke off counts as an unreadable one, like a body that does not parse.
    auto reply = api::read_record(exchanged, {"Gagal cek update: ", "JSON update tidak valid: "},
                                  parse_update_check_response);
    if (!reply) {
        return reply;
    }
    reply->has_update = effective_has_update(*reply);
    return reply;
}

std::optional<std::string> install_refusal(const UpdateCheckResponse& update) {
    // over_https defaults to false, so a reply that did not pass through check_for_update is
    // refused here whatever its download_url says.
    if (!update.over_https) {
        return std::string("Pembaruan tidak dapat dipasang: pemeriksaan pembaruan tidak melalui "
                           "HTTPS, sehingga keaslian berkasnya tidak terjamin.");
    }
    if (!text::starts_with_ascii_ci(update.download_url, "https://")) {
        return std::string("Pembaruan tidak dapat dipasang: alamat unduhannya bukan HTTPS, "
                           "sehingga keaslian berkasnya tidak terjamin.");
    }
    return std::nullopt;
}

asio::awaitable<Result<UpdateCheckResponse>> check_for_update(HttpExchange exchange,
                                                              std::string base_url) {
    ExchangeRequest request;
    request.url = update_check_url(base_url);
    request.accept = "application/json";
    // An https:// server is asked over HTTPS all the way: a redirect to http could hand the offer
    // (and its digest) to anyone on the way.
    const bool https = text::starts_with_ascii_ci(base_url, "https://");
    request.https_only = https;
    request.max_body_bytes = api::body_limit::SMALL;
    // Result needs a value before the try; a finished exchange or the catch below replaces this
    // one.
    Result<ExchangeResponse> exchanged = Error{"permintaan tidak terkirim"};
    try {
        exchanged = co_await exchange(std::move(request));
    } catch (const std::exception& e) {
        exchanged = Error{e.what()};
    }
    Result<UpdateCheckResponse> judged = judge_update_check(exchanged);
    if (judged) {
        // With https_only set, a redirect to http ends in an Error, so a judged reply to an https
        // base came over HTTPS throughout. That is why the base's scheme alone is enough here.
        judged->over_https = https;
    }
    co_return judged;
}

UpdateCheckFeedback update_check_feedback(const Result<UpdateCheckResponse>& result, bool manual) {
    UpdateCheckFeedback f;
    f.clear_busy = manual;
    if (!result) {
        if (manual) {
            f.toast = result.error().message;
            f.toast_is_error = true;
        }
        return f;
    }
    if (result->has_update) {
        f.store = *result;
        // The home card may have shown this update already: a check asked for by hand still
        // says what it found.
        if (manual) {
            f.toast = update_available_text(*result) + ".";
        }
    } else if (manual) {
        f.toast = std::string("Tavrosel Exam sudah versi terbaru (v") + APP_VERSION_NAME + ").";
    }
    return f;
}

std::string update_available_text(const UpdateCheckResponse& update) {
    return "Pembaruan tersedia: v" + update.latest_version_name + " (" + update.file_size + ")";
}

std::string check_update_button_text() {
    return std::string("Cek Update (v") + APP_VERSION_NAME + ")";
}

} // namespace tavrosel::updater
