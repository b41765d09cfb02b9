#pragma once

// The demo exam server: shared state and one registration function per area of endpoints. A new
// area adds its own <area>_routes.cpp with register_<area>_routes and one line in main.cpp.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace tavrosel::demo {

// A participant logged in to a CBT exam, by session cookie (cbt_routes.cpp).
struct CbtDemoSession {
    std::string token;
    std::string nama;
    std::string kelas;
    std::string nisn;
};
struct CbtDemoSessions {
    std::map<std::string, CbtDemoSession> sessions;
    std::vector<nlohmann::ordered_json> submissions;
};

struct DemoState {
    std::string origin; // http://127.0.0.1:<port>, known once the port is bound

    std::mutex mutex; // guards everything below; handlers run on the server's thread pool
    std::vector<nlohmann::ordered_json> reports;
    std::vector<nlohmann::ordered_json> gform_responses; // {"fields": [[name, value], ...]}
    bool offer_update = false;            // /api/check-update offers the test installer
    bool slow_download = false;           // the installer arrives in small, paced pieces
    std::shared_ptr<CbtDemoSessions> cbt; // made by register_cbt_routes; survives a restart
};

// Sends `body` as JSON with the given status.
void send_json(httplib::Response& res, const nlohmann::ordered_json& body, int status = 200);

// GET /api/report-error/ping, GET /api/students-directory, POST /api/report-error,
// GET /agent_cleaner.ps1, GET /demo/reports (what was reported, for tests).
void register_support_routes(httplib::Server& server, DemoState& state);
// GET /api/check-update, GET of the offered installer, POST /demo/update?offer=&slow= (with a
// body, even an empty one: `curl -X POST -d '' ...`).
void register_update_routes(httplib::Server& server, DemoState& state);
// GET /api/active-tokens, /api/resolve-exam, /api/token/{code}, /hub/choose/{key}.
void register_entry_routes(httplib::Server& server, DemoState& state);
// GET /docs.google.com/forms/d/e/demo-form/viewform (a public form page), POST .../formResponse,
// GET /demo/gform-responses (the recorded responses, for tests).
void register_gform_routes(httplib::Server& server, DemoState& state);
// GET /cbt/login (bank preview), POST /cbt/login, GET /cbt/exam/{token}, POST /cbt/submit,
// GET /demo/cbt-submissions. Tokens "UTS-MTK-10" (JSON exam) and "UTS-IPA-10" (player page).
void register_cbt_routes(httplib::Server& server, DemoState& state);

} // namespace tavrosel::demo
