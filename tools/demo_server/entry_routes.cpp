#include "demo_server.h"
#include "sample_data.h"

namespace tavrosel::demo {

void register_entry_routes(httplib::Server& server, DemoState& state) {
    server.Get("/api/active-tokens", [&state](const httplib::Request&, httplib::Response& res) {
        nlohmann::ordered_json tokens = nlohmann::ordered_json::array();
        for (const auto& t : sample_tokens()) {
            tokens.push_back({{"code", t.code},
                              {"title", t.title},
                              {"exam_url", state.origin + "/cbt/login?code=" + t.code}});
        }
        send_json(res, {{"success", true}, {"count", tokens.size()}, {"tokens", tokens}});
    });
}

} // namespace tavrosel::demo
