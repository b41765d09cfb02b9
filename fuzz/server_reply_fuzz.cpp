// Replies of the exam server, the proctor service and the lab agent: every strict record reader
// gets the same bytes. Each either reads a record or refuses with a message; the views derived
// from a read record (choices, answers text, update verdict, agent status) never crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "api/cbt_records.h"
#include "api/server_info.h"
#include "entry/entry_records.h"
#include "entry/hub_records.h"
#include "lockdown/exit_lock.h"
#include "support/lab_agent.h"
#include "updater/update_check.h"

namespace {

using namespace tavrosel;

void derive_question_views(const std::vector<api::CbtQuestion>& questions) {
    for (const auto& q : questions) {
        (void)api::cbt_choices(q.options.choices);
        (void)api::cbt_pair_options(q.options.choices);
        (void)api::cbt_answer_form(q.question_type);
        (void)api::cbt_type_label(q.question_type);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    (void)api::parse_cbt_index_response(body);
    (void)api::parse_cbt_login_response(body);
    if (auto payload = api::parse_cbt_exam_payload(body)) {
        derive_question_views(payload->questions);
    }
    if (auto list = api::parse_cbt_question_list(body)) {
        derive_question_views(*list);
    }
    if (auto submitted = api::parse_cbt_submit_result(body)) {
        (void)json::dump_compact(submitted->graded);
    }
    if (auto ping = api::parse_ping_response(body)) {
        (void)api::ping_online_text(*ping);
    }
    (void)api::parse_students_directory(body);

    if (auto resolved = entry::parse_resolve_response(body)) {
        (void)entry::accepted_exam_address(*resolved);
    }
    (void)entry::parse_active_tokens(body);
    (void)entry::parse_hub_choose_response(body);

    updater::ExchangeResponse exchanged;
    exchanged.status = 200;
    exchanged.body = std::string(body);
    if (auto update = updater::judge_update_check(exchanged)) {
        (void)updater::update_available_text(*update);
    }
    (void)support::agent_status_from_reply(false, exchanged);

    (void)lockdown::parse_proctor_answer(lockdown::ProctorReply{200, std::string(body)});
    if (auto state = lockdown::parse_proctor_state(body)) {
        (void)lockdown::valid_proctor_host(state->proctor_ip);
    }
    return 0;
}
