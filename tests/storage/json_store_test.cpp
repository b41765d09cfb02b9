/*
 * Checks how settings reach config.json and come back: the atomic write underneath, the cleaning
 * of the base URL, the precedence of file, environment and command line, and what a later save
 * keeps. Tests that use the data folder construct IsolatedDirs before touching it, because that
 * object points the environment at a temporary directory. The table tests that load a config build
 * fresh directories and a ScopedEnv for each row, so no row sees the file or variable of the one
 * before. Layout tests compare whole files, which makes key order, indentation and number format
 * part of the contract.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "common/strict_json.h"
#include "storage/app_config.h"
#include "storage/atomic_file.h"
#include "storage/data_paths.h"
#include "storage/wall_clock.h"
#include "testing/scoped_env.h"

namespace tavrosel::storage {
namespace {

namespace fs = std::filesystem;
using testing::IsolatedDirs;
using testing::ScopedEnv;
using testing::TempDir;

// Parent folders come first because an ofstream does not create them, and its failure would go
// unnoticed here. Binary mode keeps line ends as given on Windows, so later byte comparisons hold.
// Writing directly, not through save_config, lets a test plant content that a save would not
// produce, such as a duplicate key.
void write_text(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The folder is made once per path; one removed behind the client's back comes back with the next
// file written into it.
TEST(JsonStoreTest, DataFolderRemovedAfterItWasMadeIsMadeAgainByTheNextWrite) {
    IsolatedDirs dirs;
    const std::string dir = data_dir();
    ASSERT_TRUE(fs::is_directory(dir));
    fs::remove_all(dir);
    // The same path must come back although the folder is gone; whether it exists again is left to
    // the save below.
    EXPECT_EQ(data_dir(), dir);
    ASSERT_TRUE(save_config(AppConfig{}).ok());
    EXPECT_TRUE(fs::is_regular_file(fs::path(dir) / "config.json"));
}

TEST(JsonStoreTest, WriteAtomicReplacesAndLeavesNoTemporaryFile) {
    TempDir tmp;
    const auto path = tmp.file("deep/dir/config.json");
    ASSERT_TRUE(write_atomic(path, "old").ok());
    ASSERT_TRUE(write_atomic(path, "new").ok());
    EXPECT_EQ(read_file(path).value_or(""), "new");
    EXPECT_FALSE(fs::exists(tmp.file("deep/dir/config.tmp")));
    // Listing the folder catches a leftover under any name, which the check for config.tmp alone
    // would not.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp.file("deep/dir"))) {
        names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"config.json"});

    // With no extension to swap for another, the temporary name is a case of its own, so it gets
    // its own look for a leftover.
    ASSERT_TRUE(write_atomic(tmp.file("noext"), "x").ok());
    EXPECT_FALSE(fs::exists(tmp.file("noext.tmp")));
}

TEST(JsonStoreTest, WriteAtomicReportsItsStep) {
    TempDir tmp;
    write_text(tmp.file("file"), "x");
    // "file" is a regular file, so no folder can be made beneath it and the write stops at its
    // first step.
    auto st = write_atomic(tmp.file("file/sub/config.json"), "y");
    ASSERT_FALSE(st.ok());
    // rfind with position 0 can match only at the start, so this is a prefix test; the system's
    // own error text after it is left free.
    EXPECT_EQ(st.message().rfind("create_dir_all gagal: ", 0), 0u) << st.message();

    // A directory where the target should be: the temporary file is written, the rename fails.
    fs::create_directories(tmp.file("target.json"));
    // The inner folder is the witness: a write that cleared the target before renaming would take
    // it away too.
    fs::create_directories(tmp.file("target.json/inner"));
    st = write_atomic(tmp.file("target.json"), "y");
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.message().rfind("rename atomic gagal: ", 0), 0u) << st.message();
    EXPECT_TRUE(fs::is_directory(tmp.file("target.json/inner"))); // nothing deleted first
    // A failed rename must clean up after itself, or the staged content would stay beside the
    // target.
    EXPECT_FALSE(fs::exists(tmp.file("target.tmp")));
}

TEST(JsonStoreTest, NormalizeBaseUrl) {
    struct Case {
        const char* in;
        std::string out;
    };
    const Case cases[] = {
        {"  ujian.sman1.sch.id//", "https://ujian.sman1.sch.id"},
        {"http://10.0.0.5:8080/", "http://10.0.0.5:8080"},
        {"https://a.example", "https://a.example"},
        {"   ", DEFAULT_BASE_URL},
        {"///", DEFAULT_BASE_URL},
        {"HTTP://a.example", "https://HTTP://a.example"}, // the scheme test is exact, lower case
        {"--windowed", "https://--windowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(normalize_base_url(c.in), c.out);
    }
}

TEST(JsonStoreTest, DefaultConfigFileLayout) {
    IsolatedDirs dirs;
    ASSERT_TRUE(save_config(AppConfig{}).ok());
    const auto bytes = read_file(data_dir() + "/config.json");
    // The scale must appear as 1.05: a float widened to double before printing would give
    // 1.0499999523162842. The file ends at the brace, without a newline, and a default config has
    // no "renderer" key.
    EXPECT_EQ(bytes.value_or(""), std::string("{\n  \"base_url\": \"") + DEFAULT_BASE_URL +
                                      "\",\n  \"zoom_scale\": 1.05\n}");
}

TEST(JsonStoreTest, LoadConfigRules) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        std::optional<std::string> env;
        std::optional<std::string> cli;
        std::string base_url;
        float zoom;
    };
    const std::string d = DEFAULT_BASE_URL;
    // Two kinds of bad zoom part ways here. A number out of range is clamped and the rest of the
    // record stands: 3 becomes 1.4, 0.5 becomes 0.85, and the stored origin is kept. A missing or
    // null zoom fails the whole record, so base_url falls back to the default as well. Environment
    // and command line override only the origin; the zoom still comes from the file.
    const Case cases[] = {
        {"no file", std::nullopt, std::nullopt, std::nullopt, d, 1.05f},
        {"stored host with blanks and slashes",
         R"({"base_url": "  ujian.example//", "zoom_scale": 1.2})", std::nullopt, std::nullopt,
         "https://ujian.example", 1.2f},
        {"only base_url: both defaults", R"({"base_url": "https://x.example"})", std::nullopt,
         std::nullopt, d, 1.05f},
        {"zoom above range", R"({"base_url": "https://x.example", "zoom_scale": 3})", std::nullopt,
         std::nullopt, "https://x.example", 1.4f},
        {"zoom below range", R"({"base_url": "https://x.example", "zoom_scale": 0.5})",
         std::nullopt, std::nullopt, "https://x.example", 0.85f},
        {"null zoom rejected", R"({"base_url": "https://x.example", "zoom_scale": null})",
         std::nullopt, std::nullopt, d, 1.05f},
        {"duplicate key rejected",
         R"({"base_url": "https://x.example", "base_url": "https://y", "zoom_scale": 1})",
         std::nullopt, std::nullopt, d, 1.05f},
        {"not json", "{", std::nullopt, std::nullopt, d, 1.05f},
        {"blank env ignored", R"({"base_url": "https://file.example", "zoom_scale": 1})", "   ",
         std::nullopt, "https://file.example", 1.0f},
        {"env wins over file", R"({"base_url": "https://file.example", "zoom_scale": 1})",
         "env.example", std::nullopt, "https://env.example", 1.0f},
        {"cli wins over env", R"({"base_url": "https://file.example", "zoom_scale": 1})",
         "env.example", "http://cli.example/", "http://cli.example", 1.0f},
        {"blank cli ignored", std::nullopt, std::nullopt, " ", d, 1.05f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedDirs dirs;
        // Declared after dirs so that it is destroyed first. Both save and restore
        // TAVROSEL_BASE_URL, and only undoing them in reverse order brings back the value from
        // before the row.
        ScopedEnv env;
        env.set("TAVROSEL_BASE_URL", c.env);
        if (c.file) {
            write_text(data_dir() + "/config.json", *c.file);
        }
        const AppConfig cfg = load_config(c.cli);
        EXPECT_EQ(cfg.base_url, c.base_url);
        EXPECT_FLOAT_EQ(cfg.zoom_scale, c.zoom);
        if (c.file) {
            EXPECT_EQ(read_file(data_dir() + "/config.json").value_or(""),
                      *c.file); // never repaired
        }
    }
}

TEST(JsonStoreTest, SaveConfigNormalisesClampsAndWritesNanAsNull) {
    IsolatedDirs dirs;
    // Saving applies the same upper bound as loading, so 9.0 is stored as 1.4, and the origin gets
    // its scheme and loses its slash before it is written.
    ASSERT_TRUE(save_config(AppConfig{"ujian.example/", 9.0f, RendererChoice::Auto, {}}).ok());
    EXPECT_EQ(read_file(data_dir() + "/config.json").value_or(""),
              "{\n  \"base_url\": \"https://ujian.example\",\n  \"zoom_scale\": 1.4\n}");
    ASSERT_TRUE(
        save_config(AppConfig{"https://a.example", std::nanf(""), RendererChoice::Auto, {}}).ok());
    // JSON has no NaN, so the scale is written as null; the save itself still reports success.
    EXPECT_NE(read_file(data_dir() + "/config.json").value_or("").find("\"zoom_scale\": null"),
              std::string::npos);
    // A null zoom fails the record on load, so the valid origin saved beside it is not read back
    // either.
    EXPECT_EQ(load_config(std::nullopt).base_url, DEFAULT_BASE_URL);
}

TEST(JsonStoreTest, RendererSetting) {
    struct Case {
        const char* name;
        const char* file;
        RendererChoice renderer;
        const char* base_url; // the other settings survive whatever "renderer" says
    };
    // Text that is not a known choice falls back to Auto and leaves the record intact; the match
    // is case-sensitive, so "CPU" counts as unknown. A value of the wrong type, such as 2, rejects
    // the whole record, and the origin is lost with it.
    const Case cases[] = {
        {"absent", R"({"base_url": "https://x.example", "zoom_scale": 1})", RendererChoice::Auto,
         "https://x.example"},
        {"cpu", R"({"base_url": "https://x.example", "zoom_scale": 1, "renderer": "cpu"})",
         RendererChoice::Cpu, "https://x.example"},
        {"gl", R"({"base_url": "https://x.example", "zoom_scale": 1, "renderer": "gl"})",
         RendererChoice::Gl, "https://x.example"},
        {"unknown text", R"({"base_url": "https://x.example", "zoom_scale": 1, "renderer": "CPU"})",
         RendererChoice::Auto, "https://x.example"},
        {"wrong type fails the record",
         R"({"base_url": "https://x.example", "zoom_scale": 1, "renderer": 2})",
         RendererChoice::Auto, DEFAULT_BASE_URL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedDirs dirs;
        ScopedEnv env;
        env.set("TAVROSEL_BASE_URL", std::nullopt);
        write_text(data_dir() + "/config.json", c.file);
        const AppConfig cfg = load_config(std::nullopt);
        EXPECT_EQ(cfg.renderer, c.renderer);
        EXPECT_EQ(cfg.base_url, c.base_url);
    }

    // Written after the other keys, and only when chosen: an unconfigured PC's file keeps its
    // layout.
    IsolatedDirs dirs;
    ASSERT_TRUE(save_config(AppConfig{"https://x.example", 1.0f, RendererChoice::Cpu, {}}).ok());
    EXPECT_EQ(read_file(data_dir() + "/config.json").value_or(""),
              "{\n  \"base_url\": \"https://x.example\",\n  \"zoom_scale\": 1.0,\n  "
              "\"renderer\": \"cpu\"\n}");
    EXPECT_EQ(load_config(std::nullopt).renderer, RendererChoice::Cpu);
    // This save goes over a file that holds "renderer": "cpu", so the key's absence afterwards
    // shows that the old content is not merged into the new.
    ASSERT_TRUE(save_config(AppConfig{"https://x.example", 1.0f, RendererChoice::Auto, {}}).ok());
    EXPECT_EQ(read_file(data_dir() + "/config.json").value_or("").find("renderer"),
              std::string::npos);
}

// An origin given for one run (--base-url, TAVROSEL_BASE_URL) is used but not written by a later
// save of the scale: config.json keeps the origin it had (or the default). A saved address wins.
TEST(JsonStoreTest, OriginGivenForOneRunIsNotSavedWithTheScale) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        std::optional<std::string> env;
        std::optional<std::string> cli;
        std::string in_use;
        std::string written;
    };
    const std::string file = R"({"base_url": "https://sekolah.example", "zoom_scale": 1})";
    const std::string d = DEFAULT_BASE_URL;
    // In the first row the run talks to the loopback address while the file keeps the school's
    // origin. Without a file there is no origin to keep, so the default is written, not
    // lab.example. The last override equals the stored origin once normalised, so both columns
    // agree.
    const Case cases[] = {
        {"cli over the file", file, std::nullopt, "http://127.0.0.1:41234",
         "http://127.0.0.1:41234", "https://sekolah.example"},
        {"env without a file", std::nullopt, "lab.example", std::nullopt, "https://lab.example", d},
        {"no override", file, std::nullopt, std::nullopt, "https://sekolah.example",
         "https://sekolah.example"},
        {"override naming the stored origin", file, std::nullopt, "sekolah.example/",
         "https://sekolah.example", "https://sekolah.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedDirs dirs;
        ScopedEnv env;
        env.set("TAVROSEL_BASE_URL", c.env);
        if (c.file) {
            write_text(data_dir() + "/config.json", *c.file);
        }
        AppConfig cfg = load_config(c.cli);
        EXPECT_EQ(cfg.base_url, c.in_use);
        cfg.zoom_scale = 1.2f;
        ASSERT_TRUE(save_config(cfg).ok());
        // If the variable stayed set it would win over the file again, and the reload would show
        // the override instead of what was written.
        env.set("TAVROSEL_BASE_URL", std::nullopt); // the next run, without the override
        const AppConfig again = load_config(std::nullopt);
        EXPECT_EQ(again.base_url, c.written);
        EXPECT_FLOAT_EQ(again.zoom_scale, 1.2f);

        // The user saves an address: that one is written.
        cfg.base_url = "https://baru.example";
        // saved_base_url carries the file's origin through an overridden run; once cleared,
        // base_url is the one left to write.
        cfg.saved_base_url.clear();
        ASSERT_TRUE(save_config(cfg).ok());
        EXPECT_EQ(load_config(std::nullopt).base_url, "https://baru.example");
    }
}

TEST(JsonStoreTest, ClockIsUnixTime) {
    // Seconds are read before milliseconds, so they cannot be ahead unless the clock steps back;
    // the extra second below gives room for a small step. The upper bound also catches a seconds
    // value that is really in milliseconds.
    const auto secs = now_unix_secs();
    const auto ms = now_unix_ms();
    EXPECT_GT(secs, 1700000000u);
    EXPECT_LE(secs, ms / 1000 + 1);
}

} // namespace
} // namespace tavrosel::storage
