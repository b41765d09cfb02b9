#include "sample_data.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "platform/sha256.h"

namespace tavrosel::demo {

namespace {

// One class with the number prefixes its students share. The pointers refer to string literals, so
// copying them is enough.
struct ClassInfo {
    const char* name;
    const char* jurusan;
    const char* nis_prefix;
    const char* nisn_prefix;
    std::vector<const char*> students;
};

const std::vector<ClassInfo>& class_table() {
    static const std::vector<ClassInfo> TABLE = {
        {"X TKJ 1",
         "Teknik Komputer dan Jaringan",
         "2425",
         "00912",
         {"Adi Nugroho", "Bunga Lestari", "Cahya Pratama", "Dewi Anggraini", "Eko Saputra",
          "Fitri Handayani"}},
        {"X TKJ 2",
         "Teknik Komputer dan Jaringan",
         "2425",
         "00913",
         {"Gilang Ramadhan", "Hana Safitri", "Indra Kurniawan", "Juwita Maharani",
          "Krisna Wibowo"}},
        {"XI RPL 1",
         "Rekayasa Perangkat Lunak",
         "2324",
         "00854",
         {"Lutfi Hakim", "Maya Puspitasari", "Nanda Firmansyah", "Oktaviani Putri",
          "Putu Arya Wijaya", "Qori Aulia"}},
        {"XI RPL 2",
         "Rekayasa Perangkat Lunak",
         "2324",
         "00855",
         {"Rizky Maulana", "Siti Nurhaliza", "Taufik Hidayat", "Ulfa Rahmawati", "Vino Setiawan"}},
        {"XII AKL 1",
         "Akuntansi dan Keuangan Lembaga",
         "2223",
         "00791",
         {"Wahyu Hidayatullah", "Yuni Kartika", "Zainal Abidin", "Ayu Wulandari", "Bagus Permana"}},
        {"XII OTKP 1",
         "Otomatisasi dan Tata Kelola Perkantoran",
         "2223",
         "00792",
         {"Citra Kirana", "Dimas Aditya", "Endah Susanti", "Fajar Nugraha", "Galih Prasetyo",
          "Intan Permatasari"}},
    };
    return TABLE;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

const std::string& demo_exit_password_hash() {
    static const std::string HASH = [] {
        platform::Sha256 sha;
        sha.update(DEMO_EMERGENCY_PASSWORD, std::strlen(DEMO_EMERGENCY_PASSWORD));
        auto digest = sha.finish();
        return digest ? std::move(digest).value() : std::string();
    }();
    return HASH;
}

const SampleStudent* find_student(const std::string& name, const std::string& kelas,
                                  const std::string& nisn) {
    const auto& students = sample_students();
    const auto match = std::find_if(students.begin(), students.end(), [&](const auto& s) {
        return lower(s.full_name) == lower(name) && s.class_name == kelas &&
               (s.nisn == nisn || s.nis == nisn);
    });
    return match == students.end() ? nullptr : &*match;
}

const std::vector<std::string>& sample_classes() {
    static const std::vector<std::string> CLASSES = [] {
        std::vector<std::string> out;
        for (const auto& c : class_table()) {
            out.emplace_back(c.name);
        }
        return out;
    }();
    return CLASSES;
}

const std::vector<SampleStudent>& sample_students() {
    static const std::vector<SampleStudent> STUDENTS = [] {
        std::vector<SampleStudent> out;
        int class_index = 0;
        for (const auto& c : class_table()) {
            int number = 1;
            for (const char* name : c.students) {
                const std::string seq = std::to_string(100 + class_index * 10 + number);
                out.push_back(SampleStudent{
                    std::string(c.nis_prefix) + std::string(4 - seq.size(), '0') + seq,
                    std::string(c.nisn_prefix) + std::string(5 - seq.size(), '0') + seq, name,
                    c.name, c.jurusan});
                ++number;
            }
            ++class_index;
        }
        return out;
    }();
    return STUDENTS;
}

const std::vector<SampleToken>& sample_tokens() {
    static const std::vector<SampleToken> TOKENS = {
        // The CBT exams the demo server holds (cbt_routes.cpp).
        {"UTS-MTK-10", "Ujian Tengah Semester Matematika Kelas X"},
        {"UTS-IPA-10", "Ujian Tengah Semester IPA Terapan Kelas X"},
    };
    return TOKENS;
}

} // namespace tavrosel::demo
