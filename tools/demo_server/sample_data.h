#pragma once

// The demo school: SMK Negeri 1 Tavrosel, its classes, students and the exams running today.

#include <string>
#include <vector>

namespace tavrosel::demo {

inline constexpr const char* SERVER_NAME = "Server Ujian SMK Negeri 1 Tavrosel (demo)";

struct SampleStudent {
    std::string nis;
    std::string nisn;
    std::string full_name;
    std::string class_name;
    std::string jurusan;
};

struct SampleToken {
    std::string code;
    std::string title;
};

[[nodiscard]] const std::vector<std::string>& sample_classes();
[[nodiscard]] const std::vector<SampleStudent>& sample_students();
[[nodiscard]] const std::vector<SampleToken>& sample_tokens();
// The student of the directory with this name (letter case ignored), class and NISN (or NIS):
// the rule of the participant login.
[[nodiscard]] const SampleStudent* find_student(const std::string& name, const std::string& kelas,
                                                const std::string& nisn);

} // namespace tavrosel::demo
