#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "storage/autosave_draft.h"
#include "storage/json_store.h"
#include "testing/scoped_env.h"

namespace tavrosel::storage {
namespace {

namespace fs = std::filesystem;
using json::Json;
using testing::IsolatedDirs;

void write_text(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

AutosaveDraft sample_draft(const std::string& key) {
    AutosaveDraft d;
    d.session_key = key;
    d.updated_unix = 1700000000;
    d.answers["9"] = "B";
    d.answers["10"] = Json::array({"A", "C"});
    d.answers["-1"] = Json::parse(R"({"s1":"T"})");
    d.doubts["10"] = true;
    d.doubts["9"] = false;
    return d;
}

TEST(AutosaveDraftTest, KeysAreSanitisedPerCharacter) {
    struct Case {
        const char* key;
        const char* name;
    };
    const Case cases[] = {
        {"cbt_AB C/1_0012", "cbt_AB_C_1_0012"},
        {"gform_Ujian: Bab 1?", "gform_Ujian__Bab_1_"},
        {"...", "___"}, // only replaced characters: underscores, not "default"
        {"_", "_"},
        {"", "default"},
        {"é", "_"}, // one scalar value, two bytes: one underscore
        {"a😀b", "a_b"},
        {"Az-09", "Az-09"},
        {"..\\..\\x", "______x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(sanitize_draft_key(c.key), c.name);
    }
    IsolatedDirs dirs;
    EXPECT_EQ(fs::path(draft_path("")), fs::path(data_dir()) / "drafts" / "default.json");
    EXPECT_EQ(fs::path(draft_path("cbt_A/B")).filename(), "cbt_A_B.json");
    EXPECT_EQ(cbt_draft_key("AB C/1", "0012"), "cbt_AB C/1_0012");
    EXPECT_EQ(gform_draft_key("Kuis"), "gform_Kuis");
}

TEST(AutosaveDraftTest, SavedDraftIsFoundAgainUnderTheSameKey) {
    IsolatedDirs dirs;
    const std::string key = cbt_draft_key("TO K/1", "0012");
    ASSERT_TRUE(save_draft(sample_draft(key)).ok());
    EXPECT_TRUE(fs::exists(fs::path(data_dir()) / "drafts" / "cbt_TO_K_1_0012.json"));

    auto loaded = load_draft(key);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->session_key, key);
    EXPECT_EQ(loaded->updated_unix, 1700000000u);
    EXPECT_EQ(loaded->answers, sample_draft(key).answers);
    EXPECT_EQ(loaded->doubts, sample_draft(key).doubts);

    // Indented, keys in record order, maps in byte order ("-1" < "10" < "9").
    const auto text = read_file(draft_path(key)).value_or("");
    EXPECT_EQ(text, "{\n  \"session_key\": \"cbt_TO K/1_0012\",\n  \"updated_unix\": 1700000000,\n"
                    "  \"answers\": {\n    \"-1\": {\n      \"s1\": \"T\"\n    },\n"
                    "    \"10\": [\n      \"A\",\n      \"C\"\n    ],\n    \"9\": \"B\"\n  },\n"
                    "  \"doubts\": {\n    \"10\": true,\n    \"9\": false\n  }\n}");
}

TEST(AutosaveDraftTest, KeysThatSanitiseAlikeShareOneFile) {
    IsolatedDirs dirs;
    ASSERT_TRUE(save_draft(sample_draft("gform_Kuis: 1")).ok());
    auto other = load_draft("gform_Kuis? 1");
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->session_key, "gform_Kuis: 1"); // the stored key is not compared
}

TEST(AutosaveDraftTest, IncompleteOrMalformedDraftsCountAsNone) {
    struct Case {
        const char* name;
        const char* content;
    };
    const Case cases[] = {
        {"no doubts", R"({"session_key":"k","updated_unix":1,"answers":{"1":"A"}})"},
        {"no answers", R"({"session_key":"k","updated_unix":1,"doubts":{}})"},
        {"no time", R"({"session_key":"k","answers":{},"doubts":{}})"},
        {"no key", R"({"updated_unix":1,"answers":{},"doubts":{}})"},
        {"doubt not a flag",
         R"({"session_key":"k","updated_unix":1,"answers":{},"doubts":{"1":1}})"},
        {"answers a list", R"({"session_key":"k","updated_unix":1,"answers":[],"doubts":{}})"},
        {"negative time", R"({"session_key":"k","updated_unix":-1,"answers":{},"doubts":{}})"},
        {"duplicate key",
         R"({"session_key":"k","session_key":"k","updated_unix":1,"answers":{},"doubts":{}})"},
        {"not JSON", "{"},
        {"not UTF-8", "{\"session_key\":\"\xFF\",\"updated_unix\":1,\"answers\":{},\"doubts\":{}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedDirs dirs;
        write_text(draft_path("k"), c.content);
        EXPECT_FALSE(load_draft("k").has_value());
    }
    IsolatedDirs dirs;
    write_text(draft_path("k"),
               R"({"session_key":"k","updated_unix":1,"answers":{"1":null},"doubts":{},"x":0})");
    auto ok = load_draft("k");
    ASSERT_TRUE(ok.has_value()); // any JSON value is an answer; unknown keys are ignored
    EXPECT_TRUE(ok->answers.at("1").is_null());
}

TEST(AutosaveDraftTest, DeleteRemovesTheFileAndIgnoresAMissingOne) {
    IsolatedDirs dirs;
    ASSERT_TRUE(save_draft(sample_draft("cbt_T_1")).ok());
    // A write killed half-way left its temporary file beside the draft.
    const fs::path torn = fs::path(draft_path("cbt_T_1")).replace_extension("tmp");
    std::ofstream(torn) << "{\"key\": \"cbt_T_";
    delete_draft("cbt_T_1");
    EXPECT_FALSE(fs::exists(draft_path("cbt_T_1")));
    EXPECT_FALSE(fs::exists(torn));
    EXPECT_FALSE(load_draft("cbt_T_1").has_value());
    delete_draft("cbt_T_1");
}

TEST(AutosaveDraftTest, SaveFailureIsReported) {
    IsolatedDirs dirs;
    write_text((fs::path(data_dir()) / "drafts").string(), "a file where the directory should be");
    auto st = save_draft(sample_draft("cbt_T_1"));
    ASSERT_FALSE(st.ok());
    EXPECT_FALSE(st.message().empty());
}

} // namespace
} // namespace tavrosel::storage
