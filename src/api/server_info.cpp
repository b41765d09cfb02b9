#include "api/server_info.h"

#include "common/strict_json.h"

namespace tavrosel::api {

Result<PingResponse> parse_ping_response(std::string_view body) {
    return json::read_record<PingResponse>(body, [](json::ObjectReader& rd, PingResponse& r) {
        rd.boolean("success", r.success);
        rd.text("status", r.status);
        rd.text("server", r.server);
        rd.text("time", r.time);
        rd.text("message", r.message);
    });
}

Result<StudentsDirectoryResponse> parse_students_directory(std::string_view body) {
    return json::read_record<StudentsDirectoryResponse>(
        body, [](json::ObjectReader& rd, StudentsDirectoryResponse& r) {
            rd.boolean("success", r.success);
            rd.integer("total_classes", r.total_classes);
            rd.integer("total_students", r.total_students);
            rd.text_list("classes", r.classes);
            // The inner lambda fills one StudentRecord per array element through its own reader,
            // srd; using rd here would address the keys of the enclosing reply instead.
            rd.object_list("students", r.students, [](json::ObjectReader& srd, StudentRecord& s) {
                srd.text("nis", s.nis);
                srd.text("nisn", s.nisn);
                srd.text("full_name", s.full_name);
                srd.text("class_name", s.class_name);
                srd.text("jurusan", s.jurusan);
            });
        });
}

std::string ping_online_text(const PingResponse& ping) {
    return "Online (" + ping.server + " \xE2\x80\xA2 " + (ping.time.empty() ? "WIB" : ping.time) +
           ")";
}

} // namespace tavrosel::api
