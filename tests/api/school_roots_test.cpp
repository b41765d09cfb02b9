#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "api/school_roots.h"
#include "platform/files.h"
#include "testing/scoped_env.h"

namespace tavrosel::api {
namespace {

using testing::TempDir;

void write_text(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

constexpr const char* CERT = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";

TEST(SchoolRootsTest, SchoolRootsNeedACertificateAndAModestSize) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        bool read;
    };
    const Case cases[] = {
        {"no file", std::nullopt, false},
        {"one certificate", CERT, true},
        {"two certificates", std::string(CERT) + CERT, true},
        {"no certificate", "-----BEGIN PRIVATE KEY-----\nMIIB\n", false},
        {"too large", std::string(CERT) + std::string(MAX_SCHOOL_ROOTS_BYTES, '\n'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.file) {
            write_text(dir.file(SCHOOL_ROOTS_FILE_NAME), *c.file);
        }
        EXPECT_EQ(read_school_roots(platform::utf8_string(dir.path())),
                  c.read ? *c.file : std::string());
    }
}

} // namespace
} // namespace tavrosel::api
