#include "api/server_info.h"

#include "common/strict_json.h"

namespace tavrosel::api {

Result<PingResponse> parse_ping_response(std::string_view body) {
    auto doc = json::parse(body);
    if (!doc) {
        return doc.error();
    }
    PingResponse r;
    json::ObjectReader rd(*doc, doc->root());
    rd.boolean("success", r.success);
    rd.text("status", r.status);
    rd.text("server", r.server);
    rd.text("time", r.time);
    rd.text("message", r.message);
    if (auto st = rd.finish(); !st) {
        return st.error();
    }
    return r;
}

Result<StudentsDirectoryResponse> parse_students_directory(std::string_view body) {
    auto doc = json::parse(body);
    if (!doc) {
        return doc.error();
    }
    StudentsDirectoryResponse r;
    json::ObjectReader rd(*doc, doc->root());
    rd.boolean("success", r.success);
    rd.integer("total_classes", r.total_classes);
    rd.integer("total_students", r.total_students);
    rd.array("classes", [&](size_t, const json::Json& el) {
        if (!el.is_string()) {
            rd.fail(el, json::type_error(*doc, el, "a string"));
            return;
        }
        r.classes.push_back(el.get<std::string>());
    });
    rd.array("students", [&](size_t, const json::Json& el) {
        json::ObjectReader srd(*doc, el);
        StudentRecord s;
        srd.text("nis", s.nis);
        srd.text("nisn", s.nisn);
        srd.text("full_name", s.full_name);
        srd.text("class_name", s.class_name);
        srd.text("jurusan", s.jurusan);
        if (auto st = srd.finish(); !st) {
            rd.fail(el, st.message());
            return;
        }
        r.students.push_back(std::move(s));
    });
    if (auto st = rd.finish(); !st) {
        return st.error();
    }
    return r;
}

std::string ping_online_text(const PingResponse& ping) {
    return "Online (" + ping.server + " \xE2\x80\xA2 " + (ping.time.empty() ? "WIB" : ping.time) + ")";
}

} // namespace tavrosel::api
