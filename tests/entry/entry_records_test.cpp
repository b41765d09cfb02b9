/*
 * Checks how server replies are read into records and which exam address is taken from them.
 * Parsing and acceptance are separate steps: a well-formed refusal parses, and
 * accepted_exam_address then gives an empty string for it. direct_target builds the same kind of
 * record without a reply.
 */
#include <gtest/gtest.h>

#include "entry/entry_records.h"

namespace tavrosel::entry {
namespace {

TEST(EntryRecordsTest, ResolveAcceptance) {
    struct Case {
        const char* name;
        const char* body;
        std::string address;
    };
    // exam_url is preferred and url is the substitute. The status text is matched with its exact
    // case.
    const Case cases[] = {
        {"success with only url", R"({"success": true, "url": "https://s/cbt/exam/AB"})",
         "https://s/cbt/exam/AB"},
        {"status success", R"({"status": "success", "exam_url": "https://e", "url": "https://u"})",
         "https://e"},
        {"status with capital S", R"({"status": "Success", "exam_url": "https://e"})", ""},
        {"success without address", R"({"success": true, "exam_url": "", "url": ""})", ""},
        {"not successful",
         R"({"success": false, "exam_url": "https://e", "message": "Token kedaluwarsa"})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = parse_resolve_response(c.body);
        // Stops the test before *r is used on a failed parse.
        ASSERT_TRUE(r.ok()) << r.message();
        EXPECT_EQ(accepted_exam_address(*r), c.address);
    }
}

TEST(EntryRecordsTest, StrictReading) {
    // Unknown keys such as "extra" are tolerated, even when they hold null.
    auto full =
        parse_resolve_response(R"({"success": true, "code": "KQ73M", "exam_url": "https://x",
        "links": [{"label": "A", "url": "https://a", "start_time": "07:30"}],
        "allowed_domains": ["x"], "exit_password_hash": "ab", "extra": {"k": null}})");
    ASSERT_TRUE(full.ok()) << full.message();
    ASSERT_EQ(full->links.size(), 1u);
    EXPECT_EQ(full->links[0].start_time, "07:30");
    EXPECT_EQ(full->exit_password_hash, "ab");

    // For known keys, null is an error and not the same as absent, and a repeated key is refused.
    const char* bad[] = {
        R"({"links": null})",
        R"({"allowed_domains": [1]})",
        R"({"code": null})",
        R"({"links": [{"url": 3}]})",
        R"({"success": true, "success": false})",
        "<html>",
    };
    for (const char* body : bad) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(parse_resolve_response(body).ok());
    }
    EXPECT_FALSE(parse_active_tokens(R"({"count": -1})").ok());
    auto tokens =
        parse_active_tokens(R"({"success": true, "count": 9, "tokens": [{"code": "A"}, {}]})");
    ASSERT_TRUE(tokens.ok());
    // An empty token object still counts as an entry, and "count" need not match the list: 9
    // against 2 here.
    EXPECT_EQ(tokens->tokens.size(), 2u);
}

TEST(EntryRecordsTest, DirectTarget) {
    auto r = direct_target("https://ujian.example/cbt", "ujian.example");
    EXPECT_EQ(r.code, "DIRECT");
    EXPECT_EQ(r.title, "Ujian Online (ujian.example)");
    EXPECT_EQ(accepted_exam_address(r), "https://ujian.example/cbt");
    // Without a host the title uses the word "ujian" instead.
    EXPECT_EQ(direct_target("https://", "").title, "Ujian Online (ujian)");
}

} // namespace
} // namespace tavrosel::entry
