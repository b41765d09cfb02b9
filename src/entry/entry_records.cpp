#include "entry/entry_records.h"

#include "common/strict_json.h"

namespace tavrosel::entry {

namespace {

void read_texts(json::ObjectReader& rd, const char* key, std::vector<std::string>& out) {
    rd.array(key, [&](size_t, const json::Json& el) {
        if (!el.is_string()) {
            rd.fail(el, json::type_error(rd.document(), el, "a string"));
            return;
        }
        out.push_back(el.get<std::string>());
    });
}

} // namespace

Result<ResolveExamResponse> parse_resolve_response(std::string_view body) {
    auto doc = json::parse(body);
    if (!doc) {
        return doc.error();
    }
    ResolveExamResponse r;
    json::ObjectReader rd(*doc, doc->root());
    rd.boolean("success", r.success);
    rd.text("status", r.status);
    rd.text("code", r.code);
    rd.text("exam_url", r.exam_url);
    rd.text("url", r.url);
    rd.text("title", r.title);
    read_hub_links(rd, "links", r.links);
    read_texts(rd, "allowed_domains", r.allowed_domains);
    rd.text("exit_password_hash", r.exit_password_hash);
    rd.text("message", r.message);
    if (auto st = rd.finish(); !st) {
        return st.error();
    }
    return r;
}

Result<ActiveTokensResponse> parse_active_tokens(std::string_view body) {
    auto doc = json::parse(body);
    if (!doc) {
        return doc.error();
    }
    ActiveTokensResponse r;
    json::ObjectReader rd(*doc, doc->root());
    rd.boolean("success", r.success);
    rd.integer("count", r.count);
    rd.array("tokens", [&](size_t, const json::Json& el) {
        json::ObjectReader trd(*doc, el);
        ActiveTokenItem t;
        trd.text("code", t.code);
        trd.text("title", t.title);
        trd.text("exam_url", t.exam_url);
        if (auto st = trd.finish(); !st) {
            rd.fail(el, st.message());
            return;
        }
        r.tokens.push_back(std::move(t));
    });
    if (auto st = rd.finish(); !st) {
        return st.error();
    }
    return r;
}

std::string accepted_exam_address(const ResolveExamResponse& r) {
    if (!r.success && r.status != "success") {
        return {};
    }
    return r.exam_url.empty() ? r.url : r.exam_url;
}

ResolveExamResponse direct_target(const std::string& address, const std::string& host) {
    ResolveExamResponse r;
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
