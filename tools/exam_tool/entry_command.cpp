/*
 * Reports as JSON how one piece of entered text would be handled. explain_entry trims the input,
 * lets plan_resolution choose a kind, and fills the remaining fields from that plan. Fields that
 * do not apply to the kind are null rather than left out, so the top-level keys are the same for
 * any input. run_entry_command takes exactly one argument and prints the result.
 */
#include "commands.h"
#include "common/text.h"
#include "entry/entry_input.h"
#include "entry_explain.h"

namespace tavrosel::tool {

namespace {

// Command-line text need not be UTF-8; JSON output must be.
json::Json text_value(std::string_view s) { return text::decode_utf8_lossy(s); }

json::Json optional_text(const std::optional<std::string>& s) {
    return s ? text_value(*s) : json::Json(nullptr);
}

json::Json target_json(const entry::EntryTarget& target) {
    json::Json j = json::Json::object();
    j["kind"] = entry::entry_target_kind(target);
    if (const auto* cbt = std::get_if<entry::CbtLoginTarget>(&target)) {
        j["token"] = text_value(cbt->token);
    } else {
        // Every other alternative is handled here: one with a url member reports it, one without
        // reports kind alone.
        std::visit(
            [&](const auto& t) {
                if constexpr (requires { t.url; }) {
                    j["url"] = text_value(t.url);
                }
            },
            target);
    }
    return j;
}

} // namespace

json::Json explain_entry(std::string_view input) {
    const std::string trimmed = text::trim(input);
    const entry::ResolutionPlan plan = entry::plan_resolution(trimmed);
    // Both kinds send plan.code to the server; for the others server_code and cbt_fallback_token
    // stay null.
    const bool server_asked = plan.kind == entry::ResolutionPlan::Kind::HubKey ||
                              plan.kind == entry::ResolutionPlan::Kind::Code;

    json::Json j = json::Json::object();
    j["input"] = text_value(trimmed);
    j["normalized"] = text_value(plan.working);
    j["looks_like_exam_url"] = entry::looks_like_exam_url(plan.working);
    j["hub_key"] = optional_text(entry::extract_hub_key(plan.working));
    j["token"] = text_value(entry::normalize_token(plan.working));
    j["resolution"] = entry::resolution_kind_name(plan.kind);
    j["server_code"] = server_asked ? text_value(plan.code) : json::Json(nullptr);
    j["address"] = plan.kind == entry::ResolutionPlan::Kind::Direct ? text_value(plan.address)
                                                                    : json::Json(nullptr);
    j["target"] = plan.kind == entry::ResolutionPlan::Kind::Direct
                      ? target_json(entry::classify_exam_url(plan.address, plan.code))
                      : json::Json(nullptr);
    // The fallback is derived from the trimmed input, not from plan.working as the fields above
    // are.
    j["cbt_fallback_token"] =
        server_asked ? optional_text(entry::cbt_fallback_token(trimmed)) : json::Json(nullptr);
    // Input that trims to nothing gets the first message; text that survives trimming but still
    // yields an Empty plan gets the second.
    if (trimmed.empty()) {
        j["message"] = "Masukkan kode token atau URL ujian terlebih dahulu.";
    } else if (plan.kind == entry::ResolutionPlan::Kind::Empty) {
        j["message"] = "Kode token atau URL ujian tidak boleh kosong.";
    } else {
        j["message"] = nullptr;
    }
    return j;
}

int run_entry_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        return usage_error("entry", err);
    }
    out << json::dump_indented(explain_entry(args[0])) << '\n';
    return EXIT_OK;
}

} // namespace tavrosel::tool
