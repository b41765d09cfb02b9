#include <ctime>
#include <iostream>

#include "demo_server.h"
#include "platform/environment.h"
#include "sample_data.h"

namespace tavrosel::demo {

namespace {

using nlohmann::ordered_json;

// What GET /agent_cleaner.ps1 serves. The client runs a downloaded script only when its
// Authenticode signature is valid, so this unsigned demo script is fetched and then refused.
constexpr const char* AGENT_CLEANER_SCRIPT =
    "# Tavrosel Exam demo: perbaikan Korvane Agent (contoh, tidak bertanda tangan).\r\n"
    "param([Parameter(Mandatory = $true)][string]$ServerBaseUrl)\r\n"
    "Write-Output \"Korvane Agent demo: server $ServerBaseUrl\"\r\n";

std::string clock_text() {
    const std::time_t now = std::time(nullptr);
    const std::tm parts = platform::local_calendar_time(now);
    char text[32];
    std::strftime(text, sizeof text, "%H:%M:%S WIB", &parts);
    return text;
}

ordered_json student_json(const SampleStudent& s) {
    return ordered_json{{"nis", s.nis},
                        {"nisn", s.nisn},
                        {"full_name", s.full_name},
                        {"class_name", s.class_name},
                        {"jurusan", s.jurusan}};
}

} // namespace

// ordered_json keeps keys in insertion order, so clients see the fields as the handlers list them.
void send_json(httplib::Response& res, const ordered_json& body, int status) {
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

void register_support_routes(httplib::Server& server, DemoState& state) {
    server.Get("/api/report-error/ping", [](const httplib::Request&, httplib::Response& res) {
        send_json(res, ordered_json{{"success", true},
                                    {"status", "ok"},
                                    {"server", SERVER_NAME},
                                    {"time", clock_text()},
                                    {"message", "pong"}});
    });

    server.Get("/api/students-directory", [](const httplib::Request& req, httplib::Response& res) {
        // A missing parameter reads as an empty string, so only full=1 adds the student list; the
        // totals and class names are sent either way.
        const bool full = req.get_param_value("full") == "1";
        ordered_json body{{"success", true},
                          {"total_classes", sample_classes().size()},
                          {"total_students", sample_students().size()},
                          {"classes", sample_classes()}};
        if (full) {
            ordered_json students = ordered_json::array();
            for (const auto& s : sample_students()) {
                students.push_back(student_json(s));
            }
            body["students"] = std::move(students);
        }
        send_json(res, body);
    });

    server.Post("/api/report-error", [&state](const httplib::Request& req, httplib::Response& res) {
        // The false argument turns parse exceptions off: bad JSON yields a discarded value, which
        // is tested next. Valid JSON that is not an object, such as [1], is refused with 400 as
        // well.
        ordered_json report = ordered_json::parse(req.body, nullptr, false);
        if (report.is_discarded() || !report.is_object()) {
            send_json(res,
                      ordered_json{{"success", false},
                                   {"message", "Laporan harus berupa objek JSON yang valid."}},
                      400);
            return;
        }
        size_t id = 0;
        {
            // Appending and reading the size under one lock gives each report its own number,
            // starting at 1. The lock ends before the console output, so slow printing does not
            // hold up other handlers.
            std::lock_guard lock(state.mutex);
            state.reports.push_back(report);
            id = state.reports.size();
        }
        // dump() escapes control characters, so a report cannot garble the terminal.
        std::cout << "LAPORAN #" << id << " " << report.dump() << std::endl;
        send_json(res, ordered_json{{"success", true},
                                    {"message", "Laporan kendala diterima."},
                                    {"report_id", id}});
    });

    server.Get("/agent_cleaner.ps1", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(AGENT_CLEANER_SCRIPT, "text/plain; charset=utf-8");
    });

    server.Get("/demo/reports", [&state](const httplib::Request&, httplib::Response& res) {
        // Held while the whole list is copied and serialised, so a report arriving meanwhile
        // cannot change the vector under the copy.
        std::lock_guard lock(state.mutex);
        send_json(res, ordered_json(state.reports));
    });
}

} // namespace tavrosel::demo
