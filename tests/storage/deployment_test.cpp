/*
 * Checks which server origin the program ends up with when an installation supplies one. The first
 * test reads the deployment file through read_deployment_settings and expects a normalised origin
 * or none. The second hands a ready origin to load_config and checks that it is used only when
 * command line, environment and config.json name nothing usable. Both run through a table of
 * cases, with new directories for each row.
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "storage/app_config.h"
#include "storage/data_paths.h"
#include "storage/deployment.h"
#include "testing/scoped_env.h"

namespace tavrosel::storage {
namespace {

namespace fs = std::filesystem;
using testing::IsolatedDirs;
using testing::ScopedEnv;
using testing::TempDir;

// Makes no folders: the parent must exist already, or nothing is written.
void write_text(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

TEST(DeploymentTest, ServerFileIsReadStrictlyAndNormalised) {
    struct Case {
        const char* name;
        std::optional<std::string> file; // nothing: no file
        // Empty means no usable origin. A missing file, bad JSON, a wrong type and a blank value
        // all end the same way, so a caller cannot tell them apart by this field.
        std::optional<std::string> base_url;
    };
    const Case cases[] = {
        {"no file", std::nullopt, std::nullopt},
        {"as the installer writes it", R"({"base_url":"https://cbt.sman1.sch.id"})",
         "https://cbt.sman1.sch.id"},
        {"host only, blanks and slashes", R"({"base_url":"  cbt.sman1.sch.id//"})",
         "https://cbt.sman1.sch.id"},
        {"plain http kept", R"({"base_url":"http://10.0.0.5:8080/"})", "http://10.0.0.5:8080"},
        {"other keys ignored", R"({"base_url":"https://a.example","note":"lab 2"})",
         "https://a.example"},
        {"blank names nothing", R"({"base_url":"  / "})", std::nullopt},
        {"no base_url", R"({"server":"https://a.example"})", std::nullopt},
        {"not a string", R"({"base_url":42})", std::nullopt},
        {"duplicate key", R"({"base_url":"https://a.example","base_url":"https://b.example"})",
         std::nullopt},
        {"not json", R"({"base_url":"https://a.example")", std::nullopt},
        {"not utf-8", "{\"base_url\":\"https://a\xff.example\"}", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.file) {
            write_text(dir.file(DEPLOYMENT_FILE_NAME), *c.file);
        }
        EXPECT_EQ(read_deployment_settings(platform::utf8_string(dir.path())).base_url, c.base_url);
    }
}

// The deployment's origin is the default beneath config.json: --base-url, TAVROSEL_BASE_URL and
// the student's own config.json still win over it.
TEST(DeploymentTest, DeploymentOriginRanksBelowEverySetting) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        std::optional<std::string> env;
        std::optional<std::string> cli;
        std::string base_url;
    };
    const std::string deployed = "https://cbt.sman1.sch.id";
    // The last row sets both the environment and the command line, which shows the order between
    // those two.
    const Case cases[] = {
        {"nothing else: the deployment's", std::nullopt, std::nullopt, std::nullopt, deployed},
        {"unusable config.json: the deployment's", "{", std::nullopt, std::nullopt, deployed},
        {"config.json wins", R"({"base_url": "https://file.example", "zoom_scale": 1})",
         std::nullopt, std::nullopt, "https://file.example"},
        {"blank config origin falls to the deployment's", R"({"base_url": " ", "zoom_scale": 1})",
         std::nullopt, std::nullopt, deployed},
        {"environment wins", std::nullopt, "env.example", std::nullopt, "https://env.example"},
        {"command line wins", std::nullopt, "env.example", "cli.example", "https://cli.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedDirs dirs;
        ScopedEnv env;
        // An empty optional unsets the variable, so a value from the shell that runs the tests
        // cannot decide a case.
        env.set("TAVROSEL_BASE_URL", c.env);
        if (c.file) {
            // Made only for rows with a file; in the others load_config has to cope without a
            // config.json.
            fs::create_directories(data_dir());
            write_text(data_dir() + "/config.json", *c.file);
        }
        EXPECT_EQ(load_config(c.cli, deployed).base_url, c.base_url);
    }
}

} // namespace
} // namespace tavrosel::storage
