#include "entry/entry_records.h"

#include "common/strict_json.h"

namespace tavrosel::entry {

Result<ResolveExamResponse> parse_resolve_response(std::string_view body) {
    return json::read_record<ResolveExamResponse>(
        body, [](json::ObjectReader& rd, ResolveExamResponse& r) {
            rd.boolean("success", r.success);
            rd.text("status", r.status);
            rd.text("code", r.code);
            rd.text("exam_url", r.exam_url);
            rd.text("url", r.url);
            rd.text("title", r.title);
            read_hub_links(rd, "links", r.links);
            rd.text_list("allowed_domains", r.allowed_domains);
            rd.text("exit_password_hash", r.exit_password_hash);
            rd.text("message", r.message);
        });
}

Result<ActiveTokensResponse> parse_active_tokens(std::string_view body) {
    return json::read_record<ActiveTokensResponse>(
        body, [](json::ObjectReader& rd, ActiveTokensResponse& r) {
            rd.boolean("success", r.success);
            rd.integer("count", r.count);
            rd.object_list("tokens", r.tokens, [](json::ObjectReader& trd, ActiveTokenItem& t) {
                trd.text("code", t.code);
                trd.text("title", t.title);
                trd.text("exam_url", t.exam_url);
            });
        });
}

std::string accepted_exam_address(const ResolveExamResponse& r) {
    if (!r.success && r.status != "success") {
        return {};
    }
    // `url` counts only when `exam_url` is empty. If both are empty the result is empty too, which
    // a caller cannot tell from a refused answer.
    return r.exam_url.empty() ? r.url : r.exam_url;
}

ResolveExamResponse direct_target(const std::string& address, const std::string& host) {
    ResolveExamResponse r;
    // Both success marks and both address fields are filled, so accepted_exam_address returns
    // `address` for this record.
    r.success = true;
    r.status = "success";
    r.code = "DIRECT";
    r.exam_url = address;
    r.url = address;
    r.title = "Ujian Online (" + (host.empty() ? std::string("ujian") : host) + ")";
    r.allowed_domains = {host};
    return r;
}

} // namespace tavrosel::entry
