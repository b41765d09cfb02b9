// The proctor's PC of the demo lab: the exit-lock endpoint the client polls (port 48890 in the
// demo, the client's fixed port) and the demo request that a proctor's button would be, so that
// the exit lock and the emergency password can be tried without a proctor service.

#include "demo_server.h"

namespace tavrosel::demo {

namespace {

bool proctor_locked(DemoState& state) {
    std::lock_guard lock(state.mutex);
    return state.proctor_exit_lock;
}

} // namespace

void register_proctor_endpoint(httplib::Server& server, DemoState& state) {
    auto answer = [&state](const httplib::Request&, httplib::Response& res) {
        send_json(res, {{"exit_lock", proctor_locked(state)}});
    };
    server.Get("/exit-lock", answer);
    server.Get("/api/proctor/exit-lock", answer);
}

void register_proctor_routes(httplib::Server& server, DemoState& state) {
    server.Post("/demo/proctor", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::string wanted = req.get_param_value("exit_lock");
        if (wanted != "0" && wanted != "1") {
            send_json(res, {{"success", false}, {"message", "exit_lock harus 0 atau 1."}}, 400);
            return;
        }
        {
            std::lock_guard lock(state.mutex);
            state.proctor_exit_lock = wanted == "1";
        }
        send_json(res, {{"success", true}, {"exit_lock", wanted == "1"}});
    });
    server.Get("/demo/proctor", [&state](const httplib::Request&, httplib::Response& res) {
        send_json(res, {{"exit_lock", proctor_locked(state)}});
    });
}

} // namespace tavrosel::demo
