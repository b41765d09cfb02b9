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

// The proctors' emergency password of the demo (named in the README); its SHA-256 comes with every
// resolved demo token as `exit_password_hash`, so that the exit lock can be opened.
inline constexpr const char* DEMO_EMERGENCY_PASSWORD = "PENGAWAS1";
// Lower-case hex SHA-256 of DEMO_EMERGENCY_PASSWORD; empty when the system has no SHA-256.
[[nodiscard]] const std::string& demo_exit_password_hash();

[[nodiscard]] const std::vector<std::string>& sample_classes();
[[nodiscard]] const std::vector<SampleStudent>& sample_students();
[[nodiscard]] const std::vector<SampleToken>& sample_tokens();
// The student of the directory with this name (letter case ignored), class and NISN (or NIS):
// the rule of the participant login.
[[nodiscard]] const SampleStudent* find_student(const std::string& name, const std::string& kelas,
                                                const std::string& nisn);

} // namespace tavrosel::demo
