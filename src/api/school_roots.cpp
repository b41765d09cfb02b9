#include "api/school_roots.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/environment.h"
#include "platform/files.h"

namespace tavrosel::api {

std::string read_school_roots(const std::string& dir) {
    const std::filesystem::path file = platform::fs_path(dir) / SCHOOL_ROOTS_FILE_NAME;
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > MAX_SCHOOL_ROOTS_BYTES) {
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        return {};
    }
    if (pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
        return {};
    }
    return pem;
}

const std::string& school_roots_pem() {
    // The installer changes the file only while no copy of the client runs.
    static const std::string PEM = [] {
        const std::string program = platform::program_path();
        if (program.empty()) {
            return std::string();
        }
        return read_school_roots(platform::utf8_string(platform::fs_path(program).parent_path()));
    }();
    return PEM;
}

} // namespace tavrosel::api
