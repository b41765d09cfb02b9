#include <ctime>
#include <iostream>

#include "demo_server.h"
#include "sample_data.h"

namespace tavrosel::demo {

namespace {

using nlohmann::ordered_json;

constexpr const char* APP_KEY = "windows_zembra";
constexpr const char* CURRENT_VERSION_NAME = "1.0.1";
constexpr unsigned CURRENT_VERSION_CODE = 101;

std::string clock_text() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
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

    // The demo always runs the newest build: the answer names no download.
    server.Get("/api/check-update", [](const httplib::Request& req, httplib::Response& res) {
        unsigned code = CURRENT_VERSION_CODE;
        const std::string asked = req.get_param_value("version_code");
        if (!asked.empty() && asked.size() < 10 &&
            asked.find_first_not_of("0123456789") == std::string::npos) {
            code = static_cast<unsigned>(std::stoul(asked));
        }
        send_json(res, ordered_json{{"success", true},
                                    {"app", APP_KEY},
                                    {"latest_version_code", code},
                                    {"latest_version_name", CURRENT_VERSION_NAME},
                                    {"has_update", false},
                                    {"download_url", ""},
                                    {"fallback_zip_url", nullptr},
                                    {"file_size", ""},
                                    {"file_bytes", 0},
                                    {"sha256", nullptr},
                                    {"release_notes", "Tidak ada pembaruan."},
                                    {"released_at", ""}});
    });

    server.Post("/api/report-error", [&state](const httplib::Request& req, httplib::Response& res) {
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

    server.Get("/demo/reports", [&state](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(state.mutex);
        send_json(res, ordered_json(state.reports));
    });
}

} // namespace tavrosel::demo
