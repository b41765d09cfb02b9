/*
 * Checks how drafts of exam and form answers are named, saved, found, moved and deleted. A session
 * key becomes a file name made of a readable prefix and a hash, and the key is also stored inside
 * the file. Loading compares that stored key with the one asked for, so a file under the right
 * name but from another session counts as no draft. An older name without the hash is still looked
 * up, and the next save gives it up. Tests plant files directly where save_draft would not write
 * them.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "storage/atomic_file.h"
#include "storage/autosave_draft.h"
#include "storage/data_paths.h"
#include "testing/scoped_env.h"

namespace tavrosel::storage {
namespace {

namespace fs = std::filesystem;
using json::Json;
using testing::IsolatedDirs;

// The parent folders are made first, since a test may plant a draft before anything has created
// the drafts folder.
void write_text(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The answers cover three shapes: a text, a list and an object. The keys "9", "10" and "-1" sort
// differently as text and as numbers, which the exact comparison of the saved file relies on.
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

// ASCII letters, digits, '-' and '_' pass, and each other character here becomes one '_', so ": "
// turns into "__". The name "default" is for the empty key, not for a key whose characters were
// all replaced.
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
    EXPECT_EQ(cbt_draft_key("AB C/1", "0012"), "cbt_AB C/1_0012");
    EXPECT_EQ(gform_draft_key("Kuis", "https://docs.google.com/forms/d/e/x/formResponse"),
              "gform_Kuis_https://docs.google.com/forms/d/e/x/formResponse");
}

TEST(AutosaveDraftTest, FileNamesAreAReadablePrefixAndAHashOfTheWholeKey) {
    // The hash is FNV-1a 64 (known-answer values of the FNV reference test suite).
    EXPECT_EQ(draft_file_stem(""), "default-cbf29ce484222325");
    // The stem is the cleaned key, a '-' and the 64-bit hash as 16 hex digits.
    EXPECT_EQ(draft_file_stem("a"), "a-af63dc4c8601ec8c");
    EXPECT_EQ(draft_file_stem("foobar"), "foobar-85944171f73967e8");
    IsolatedDirs dirs;
    EXPECT_EQ(fs::path(draft_path("")),
              fs::path(data_dir()) / "drafts" / "default-cbf29ce484222325.json");
    // The old name is the cleaned key alone, so "cbt_A/B" and "cbt_A_B" would share it. The new
    // stem starts the same way and adds the hash.
    EXPECT_EQ(fs::path(legacy_draft_path("cbt_A/B")).filename(), "cbt_A_B.json");
    const std::string stem = fs::path(draft_path("cbt_A/B")).stem().string();
    EXPECT_EQ(stem.rfind("cbt_A_B-", 0), 0u) << stem;

    // A long form title: the name stays short, and the draft is written and found again.
    const std::string title(325, 'J');
    // The key holds the 325-character title and the form address, more than the 255 bytes that
    // common file systems allow in one name.
    const std::string key =
        gform_draft_key(title, "https://docs.google.com/forms/d/e/x/formResponse");
    const std::string name = fs::path(draft_path(key)).filename().string();
    // Prefix, '-', 16 hex digits and ".json" (5 characters): once a key fills the prefix, a longer
    // one makes the name no longer.
    EXPECT_EQ(name.size(), DRAFT_NAME_PREFIX + 1 + 16 + 5) << name;
    EXPECT_EQ(name.rfind("gform_JJJ", 0), 0u);
    ASSERT_TRUE(save_draft(sample_draft(key)).ok());
    ASSERT_TRUE(load_draft(key).has_value());
    // Keys that differ only after the prefix get names of their own.
    EXPECT_NE(draft_path(key), draft_path(gform_draft_key(title + "2", "https://x")));
}

TEST(AutosaveDraftTest, SavedDraftIsFoundAgainUnderTheSameKey) {
    IsolatedDirs dirs;
    const std::string key = cbt_draft_key("TO K/1", "0012");
    ASSERT_TRUE(save_draft(sample_draft(key)).ok());
    EXPECT_TRUE(fs::exists(fs::path(data_dir()) / "drafts" / (draft_file_stem(key) + ".json")));

    auto loaded = load_draft(key);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->session_key, key);
    EXPECT_EQ(loaded->updated_unix, 1700000000u);
    EXPECT_EQ(loaded->answers, sample_draft(key).answers);
    EXPECT_EQ(loaded->doubts, sample_draft(key).doubts);

    // Indented, keys in record order, maps in byte order ("-1" < "10" < "9").
    const auto text = read_file(draft_path(key)).value_or("");
    // Compared byte for byte, so a change of key order or indentation fails here even if the draft
    // still loads. With no deadline set, the deadline_unix key is left out rather than written as
    // null.
    EXPECT_EQ(text, "{\n  \"session_key\": \"cbt_TO K/1_0012\",\n  \"updated_unix\": 1700000000,\n"
                    "  \"answers\": {\n    \"-1\": {\n      \"s1\": \"T\"\n    },\n"
                    "    \"10\": [\n      \"A\",\n      \"C\"\n    ],\n    \"9\": \"B\"\n  },\n"
                    "  \"doubts\": {\n    \"10\": true,\n    \"9\": false\n  }\n}");
    EXPECT_FALSE(loaded->deadline_unix.has_value());

    // The CBT deadline follows the doubts, and comes back.
    AutosaveDraft timed = sample_draft(key);
    timed.deadline_unix = 1700005400;
    ASSERT_TRUE(save_draft(timed).ok());
    EXPECT_TRUE(read_file(draft_path(key))
                    .value_or("")
                    .ends_with("\"9\": false\n  },\n  \"deadline_unix\": 1700005400\n}"));
    EXPECT_EQ(load_draft(key)->deadline_unix, 1700005400u);
}

TEST(AutosaveDraftTest, KeysThatSanitiseAlikeKeepTheirOwnDrafts) {
    IsolatedDirs dirs;
    // Both keys clean to "gform_Kuis__1", so only the hash keeps their files apart.
    ASSERT_TRUE(save_draft(sample_draft("gform_Kuis: 1")).ok());
    EXPECT_FALSE(load_draft("gform_Kuis? 1").has_value());
    AutosaveDraft other = sample_draft("gform_Kuis? 1");
    other.answers = {{"1", "lain"}};
    ASSERT_TRUE(save_draft(other).ok());
    EXPECT_EQ(load_draft("gform_Kuis: 1")->answers, sample_draft("").answers);
    EXPECT_EQ(load_draft("gform_Kuis? 1")->answers, other.answers);
    ASSERT_TRUE(delete_draft("gform_Kuis: 1").ok());
    EXPECT_TRUE(load_draft("gform_Kuis? 1").has_value());
    // A file saved under another key is never taken for this key's draft.
    fs::copy_file(draft_path("gform_Kuis? 1"), draft_path("gform_Kuis: 1"));
    // The copy sits at the right path but holds the session_key "gform_Kuis? 1", and that mismatch
    // makes it count as no draft. The copy also depends on the earlier delete, since copy_file
    // fails on an existing target.
    EXPECT_FALSE(load_draft("gform_Kuis: 1").has_value());
}

TEST(AutosaveDraftTest, DraftsUnderTheOldNameAreStillFound) {
    IsolatedDirs dirs;
    const std::string key = cbt_draft_key("UTS-1", "0012");
    // save_draft would use the new name, so the old file is written by hand from draft_json.
    write_text(legacy_draft_path(key), draft_json(sample_draft(key)));
    // Another key whose old name is the same file finds nothing there, and does not delete it.
    const std::string alike = "cbt_UTS-1.0012";
    // '.' cleans to '_', so both keys give "cbt_UTS-1_0012". Without this clash the next checks
    // would prove nothing.
    ASSERT_EQ(legacy_draft_path(alike), legacy_draft_path(key));
    EXPECT_FALSE(load_draft(alike).has_value());
    // Succeeds although the file stays: the session_key inside belongs to the other key, so for
    // this one there is nothing to delete.
    ASSERT_TRUE(delete_draft(alike).ok());
    ASSERT_TRUE(fs::exists(legacy_draft_path(key)));

    auto found = load_draft(key);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->answers, sample_draft(key).answers);
    EXPECT_FALSE(found->deadline_unix.has_value());
    // The next save moves it to its new name.
    ASSERT_TRUE(save_draft(*found).ok());
    EXPECT_FALSE(fs::exists(legacy_draft_path(key)));
    EXPECT_TRUE(load_draft(key).has_value());

    // Deleting takes a draft in either place.
    write_text(legacy_draft_path(key), draft_json(sample_draft(key)));
    // The save above left a draft at the new path, so both files exist now. One call has to remove
    // both, or the next load would find the one that remained.
    ASSERT_TRUE(delete_draft(key).ok());
    EXPECT_FALSE(fs::exists(legacy_draft_path(key)));
    EXPECT_FALSE(fs::exists(draft_path(key)));
    EXPECT_FALSE(load_draft(key).has_value());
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
        {"deadline a text",
         R"({"session_key":"k","updated_unix":1,"answers":{},"doubts":{},"deadline_unix":"9"})"},
        {"saved under another key",
         R"({"session_key":"j","updated_unix":1,"answers":{},"doubts":{}})"},
        {"duplicate key",
         R"({"session_key":"k","session_key":"k","updated_unix":1,"answers":{},"doubts":{}})"},
        {"not JSON", "{"},
        {"not UTF-8", "{\"session_key\":\"\xFF\",\"updated_unix\":1,\"answers\":{},\"doubts\":{}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedDirs dirs;
        // Planted at the very path where load_draft("k") looks, so only the content can be the
        // reason for the refusal.
        write_text(draft_path("k"), c.content);
        EXPECT_FALSE(load_draft("k").has_value());
    }
    IsolatedDirs dirs;
    write_text(draft_path("k"),
               R"({"session_key":"k","updated_unix":1,"answers":{"1":null},"doubts":{},"x":0})");
    auto ok = load_draft("k");
    ASSERT_TRUE(ok.has_value()); // any JSON value is an answer; unknown keys are ignored
    EXPECT_TRUE(ok->answers.at("1").is_null());
    EXPECT_FALSE(ok->deadline_unix.has_value()); // written before the deadline existed
}

TEST(AutosaveDraftTest, DeleteRemovesTheFileAndIgnoresAMissingOne) {
    IsolatedDirs dirs;
    ASSERT_TRUE(save_draft(sample_draft("cbt_T_1")).ok());
    // A write killed half-way left its temporary file beside the draft.
    const fs::path torn = fs::path(draft_path("cbt_T_1")).replace_extension("tmp");
    // Same stem as the draft, with .tmp in place of .json. Deleting has to clear it as well, or
    // part of the answers would remain on disk.
    std::ofstream(torn) << "{\"key\": \"cbt_T_";
    EXPECT_TRUE(delete_draft("cbt_T_1").ok());
    EXPECT_FALSE(fs::exists(draft_path("cbt_T_1")));
    EXPECT_FALSE(fs::exists(torn));
    EXPECT_FALSE(load_draft("cbt_T_1").has_value());
    // With nothing left to remove, a second delete still counts as success.
    EXPECT_TRUE(delete_draft("cbt_T_1").ok());

    // Something that cannot be removed (here a directory with a file in it) is reported.
    fs::create_directories(fs::path(draft_path("cbt_T_2")) / "x");
    EXPECT_FALSE(delete_draft("cbt_T_2").ok());
}

TEST(AutosaveDraftTest, SaveFailureIsReported) {
    IsolatedDirs dirs;
    // With a plain file in its place, the drafts folder cannot be made, whatever rights the user
    // running the tests has.
    write_text((fs::path(data_dir()) / "drafts").string(), "a file where the directory should be");
    auto st = save_draft(sample_draft("cbt_T_1"));
    ASSERT_FALSE(st.ok());
    EXPECT_FALSE(st.message().empty());
}

} // namespace
} // namespace tavrosel::storage
