#include <ctime>
#include <string>
#include <vector>

#include "demo_server.h"
#include "platform/environment.h"
#include "sample_data.h"

namespace tavrosel::demo {

namespace {

using nlohmann::ordered_json;

// The Google Form page that the demo serves in place of the real service.
constexpr const char* DEMO_FORM_PATH = "/docs.google.com/forms/d/e/demo-form/viewform";

// Hub sessions: HUBXII answers JSON (and an HTML page without format=json), HUBHTML only ever
// answers its HTML page, HUBSOLO sends the student straight on to one exam, HUBKOSONG has no
// active link.
constexpr const char* HUB_JSON_KEY = "HUBXII";
constexpr const char* HUB_HTML_KEY = "HUBHTML";
constexpr const char* HUB_REDIRECT_KEY = "HUBSOLO";
constexpr const char* HUB_EMPTY_KEY = "HUBKOSONG";
// Incoming codes are compared after upper(), so this code and the hub keys must be written in
// upper case or they could never match.
constexpr const char* GOOGLE_FORM_TOKEN = "GFORM1";

// One entry of the hub's list. The times are text, shown or sent as it stands; nothing here
// compares them with the clock, so the links are listed at any hour.
struct DemoHubLink {
    std::string label;
    std::string token; // a CBT token, or empty for the sample Google Form
    std::string start;
    std::string end;
};

const std::vector<DemoHubLink>& hub_links() {
    static const std::vector<DemoHubLink> LINKS = {
        {"Ujian Tengah Semester Matematika", "UTS-MTK-10", "07:30", "09:00"},
        {"Ujian Tengah Semester IPA Terapan", "UTS-IPA-10", "09:30", "11:00"},
        {"Angket Minat Ekstrakurikuler (Google Form)", "", "07:00", "15:00"},
    };
    return LINKS;
}

std::string cbt_address(const DemoState& state, const std::string& token) {
    return state.origin + "/cbt/login?code=" + token;
}

std::string link_address(const DemoState& state, const DemoHubLink& link) {
    return link.token.empty() ? state.origin + DEMO_FORM_PATH : cbt_address(state, link.token);
}

std::string clock_text() {
    const std::time_t now = std::time(nullptr);
    const std::tm parts = platform::local_calendar_time(now);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M", &parts);
    return text;
}

// Changes only a to z, whatever the locale; digits, hyphens and bytes outside ASCII pass through,
// so "uts-mtk-10" becomes "UTS-MTK-10".
std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

// The answer of both resolution endpoints for a code.
void resolve(const DemoState& state, const std::string& asked, httplib::Response& res) {
    const std::string code = upper(asked);
    for (const auto& t : sample_tokens()) {
        if (t.code == code) {
            send_json(res, {{"success", true},
                            {"code", t.code},
                            {"exam_url", cbt_address(state, t.code)},
                            {"title", t.title},
                            {"exit_password_hash", demo_exit_password_hash()}});
            return;
        }
    }
    if (code == HUB_JSON_KEY || code == HUB_HTML_KEY || code == HUB_REDIRECT_KEY ||
        code == HUB_EMPTY_KEY) {
        send_json(res, {{"success", true},
                        {"code", code},
                        {"url", state.origin + "/hub/choose/" + code},
                        {"title", "Sesi Hub " + code},
                        {"exit_password_hash", demo_exit_password_hash()}});
        return;
    }
    if (code == GOOGLE_FORM_TOKEN) {
        send_json(res, {{"status", "success"},
                        {"code", code},
                        {"exam_url", state.origin + DEMO_FORM_PATH},
                        {"title", "Kuis Google Form (demo)"},
                        {"exit_password_hash", demo_exit_password_hash()}});
        return;
    }
    send_json(res,
              {{"success", false},
               {"message", "Token '" + asked + "' tidak terdaftar atau ujian belum dibuka."}},
              404);
}

std::string hub_page(const DemoState& state, const std::string& key) {
    std::string html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Sesi Hub</title>"
                       "</head><body><h1 class=\"text-xl\">Sesi Hub " +
                       key + " &amp; Jadwal Hari Ini</h1><div class=\"links\">";
    for (const auto& l : hub_links()) {
        // A CBT address already has its ?code= part, so a further parameter joins with an
        // ampersand, written as an entity inside the attribute; the form address has no query yet
        // and starts one.
        const std::string query = l.token.empty() ? "?usp=hub" : "&amp;from=hub";
        html += "<a class=\"card\" href=\"" + link_address(state, l) + query +
                "\"><div class=\"font-bold text-lg\">" + l.label +
                "</div><div class=\"text-sm\">Jadwal Aktif: " + l.start + " - " + l.end +
                " WIB</div></a>";
    }
    // Relative links are not exam links; the client skips them.
    html += "<a href=\"/hub\">Kembali</a></div></body></html>";
    return html;
}

ordered_json hub_json(const DemoState& state, const std::string& key, bool with_links) {
    // Starting from array() makes HUBKOSONG answer with an empty list and total_links 0; a
    // default-built value would be sent as null.
    ordered_json links = ordered_json::array();
    if (with_links) {
        for (const auto& l : hub_links()) {
            links.push_back({{"label", l.label},
                             {"url", link_address(state, l)},
                             {"start_time", l.start},
                             {"end_time", l.end}});
        }
    }
    return {{"success", true},
            {"code", key},
            {"title", "Sesi Hub " + key},
            {"now_time", clock_text() + " WIB"},
            {"total_links", links.size()},
            {"active_links", links}};
}

} // namespace

void register_entry_routes(httplib::Server& server, DemoState& state) {
    server.Get("/api/active-tokens", [&state](const httplib::Request&, httplib::Response& res) {
        nlohmann::ordered_json tokens = nlohmann::ordered_json::array();
        for (const auto& t : sample_tokens()) {
            // The address repeats the form that cbt_address() builds, so a change to the login
            // path has to be made in both places.
            tokens.push_back({{"code", t.code},
                              {"title", t.title},
                              {"exam_url", state.origin + "/cbt/login?code=" + t.code}});
        }
        send_json(res, {{"success", true}, {"count", tokens.size()}, {"tokens", tokens}});
    });

    server.Get("/api/resolve-exam", [&state](const httplib::Request& req, httplib::Response& res) {
        resolve(state, req.get_param_value("code"), res);
    });
    server.Get(R"(/api/token/([^/]+))",
               [&state](const httplib::Request& req, httplib::Response& res) {
                   resolve(state, req.matches[1], res);
               });

    server.Get(R"(/hub/choose/([^/]+))",
               [&state](const httplib::Request& req, httplib::Response& res) {
                   const std::string key = upper(req.matches[1]);
                   const bool json = req.get_param_value("format") == "json";
                   if (key == HUB_REDIRECT_KEY) {
                       // Leads past /cbt/login straight to the exam page; with the present table
                       // that is /cbt/exam/UTS-MTK-10.
                       res.set_redirect(state.origin + "/cbt/exam/" + hub_links().front().token);
                   } else if (key == HUB_HTML_KEY || (key == HUB_JSON_KEY && !json)) {
                       res.set_content(hub_page(state, key), "text/html; charset=utf-8");
                   } else if (key == HUB_JSON_KEY || key == HUB_EMPTY_KEY) {
                       send_json(res, hub_json(state, key, key == HUB_JSON_KEY));
                   } else {
                       send_json(res,
                                 {{"success", false},
                                  {"message", "Sesi Hub '" + std::string(req.matches[1]) +
                                                  "' tidak ditemukan atau sudah ditutup."}},
                                 404);
                   }
               });
}

} // namespace tavrosel::demo
