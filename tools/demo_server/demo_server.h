#pragma once

// The demo exam server: shared state and one registration function per area of endpoints. A new
// area adds its own <area>_routes.cpp with register_<area>_routes and one line in main.cpp.

#include <chrono>
#include <condition_variable>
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

// A fault the server plays on the requests whose path begins with a prefix, so that the client's
// handling of a bad network or a broken server can be seen and tested (fault_routes.cpp).
enum class Fault {
    DelayHeaders, // waits `delay` before answering normally
    TrickleBody,  // the real answer, its body one byte per `delay` (announced length kept)
    CloseMidBody, // the real answer's headers and half its body, then the connection closes
    Http500,      // "500 Internal Server Error" with a short text body
    HtmlPage,     // 200 with an HTML page (a Wi-Fi login portal) instead of the answer
    Hang,         // never answers (until the fault is lifted or the server stops)
};
struct FaultRule {
    std::string path_prefix; // "" matches every path
    Fault fault = Fault::Hang;
    std::chrono::milliseconds delay{1000};
};

struct DemoState {
    std::string origin; // http://127.0.0.1:<port>, known once the port is bound

    std::mutex mutex; // guards everything below; handlers run on the server's thread pool
    std::vector<nlohmann::ordered_json> reports;
    std::vector<nlohmann::ordered_json> gform_responses; // {"fields": [[name, value], ...]}
    bool offer_update = false;  // /api/check-update offers the test installer
    bool slow_download = false; // the installer arrives in small, paced pieces
    bool wrong_sha256 = false;  // the offer announces a digest the file does not have
    // The offered installer: a real one given with --installer (the update test's next release),
    // else a small stand-in that only passes the client's checks.
    std::shared_ptr<const std::string> installer;
    std::string offered_version_name = "1.0.2";
    unsigned offered_version_code = 102;
    std::shared_ptr<CbtDemoSessions> cbt; // made by register_cbt_routes; survives a restart
    std::vector<FaultRule> faults;        // the first matching rule applies
    bool proctor_exit_lock = false;       // what the proctor simulator answers
    // Wakes requests held by a fault (Hang, DelayHeaders, TrickleBody) when the faults change or
    // `releasing` is set; a server is stopped only after release_faults().
    std::condition_variable faults_changed;
    bool releasing = false;
};

// The demo exams' pictures, drawn by the server (media_routes.cpp): a question's and a choice's,
// and the Google Form demo's image item.
inline constexpr const char* TRIANGLE_PICTURE_PATH = "/media/segitiga.png";
inline constexpr const char* ARRAY_PICTURE_PATH = "/media/susunan-15.png";
// Encodes RGBA pixels as a PNG file.
[[nodiscard]] std::string png_picture(int width, int height, const std::vector<std::uint8_t>& rgba);
// GET of the two pictures; registered by register_cbt_routes.
void register_media_routes(httplib::Server& server);

// Sends `body` as JSON with the given status.
void send_json(httplib::Response& res, const nlohmann::ordered_json& body, int status = 200);

// Parses "hang", "delay-headers", "trickle-body", "close-mid-body", "http-500", "html".
[[nodiscard]] bool parse_fault(const std::string& name, Fault& out);
// Installs the fault hooks on `server` (call before serving) and POST /demo/fault?kind=&path=&
// delay_ms= (no kind: every fault lifted).
void register_fault_routes(httplib::Server& server, DemoState& state);
// Puts `rule` first (it wins over the rules already set) / lifts every rule; held requests that
// no longer match go on.
void add_fault(DemoState& state, FaultRule rule);
void clear_faults(DemoState& state);
// Lifts every fault and lets held requests finish, so that the server can be stopped.
void release_faults(DemoState& state);
// An HTTPS server with a freshly made self-signed certificate for 127.0.0.1, which no client
// trusts; nullptr when the certificate cannot be made or the build has no TLS server
// (untrusted_tls_available() is false: the Windows test build).
[[nodiscard]] std::unique_ptr<httplib::Server> make_untrusted_tls_server();
[[nodiscard]] bool untrusted_tls_available();
// An HTTPS server with the certificate chain and key of two PEM files (a test CA's server
// certificate, which a client given that CA trusts); nullptr when they cannot be used or the
// build has no TLS server.
[[nodiscard]] std::unique_ptr<httplib::Server> make_tls_server(const std::string& cert_file,
                                                               const std::string& key_file);

// The proctor simulator: GET /exit-lock and /api/proctor/exit-lock answering {"exit_lock": bool},
// on a server of its own (the client asks the proctor's PC on port 48890).
void register_proctor_endpoint(httplib::Server& server, DemoState& state);
// POST /demo/proctor?exit_lock=1|0 (with a body, even an empty one) switches the simulated lock;
// GET /demo/proctor reads it.
void register_proctor_routes(httplib::Server& server, DemoState& state);

// GET /api/report-error/ping, GET /api/students-directory, POST /api/report-error,
// GET /agent_cleaner.ps1, GET /demo/reports (what was reported, for tests).
void register_support_routes(httplib::Server& server, DemoState& state);
// GET /api/check-update, GET of the offered installer, POST /demo/update?offer=&slow=&wrong_sha256=
// (with a body, even an empty one: `curl -X POST -d '' ...`).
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
