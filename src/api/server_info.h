#pragma once

// Reachability ping and the students directory of the exam server.

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tavrosel::api {

struct PingResponse {
    bool success = false;
    std::string status;
    std::string server;
    std::string time;
    std::string message;
};

struct StudentRecord {
    std::string nis;
    std::string nisn;
    std::string full_name;
    std::string class_name;
    std::string jurusan;
};

struct StudentsDirectoryResponse {
    bool success = false;
    std::int64_t total_classes = 0;
    std::int64_t total_students = 0;
    std::vector<std::string> classes;
    std::vector<StudentRecord> students;
};

// The error is the JSON reader's description.
[[nodiscard]] Result<PingResponse> parse_ping_response(std::string_view body);
[[nodiscard]] Result<StudentsDirectoryResponse> parse_students_directory(std::string_view body);

// "Online ({server} • {time})", with "WIB" standing in for an empty time.
[[nodiscard]] std::string ping_online_text(const PingResponse& ping);

} // namespace tavrosel::api
