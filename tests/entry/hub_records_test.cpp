/*
 * Checks that the JSON form of a hub session is read into a HubChooseResponse, and that anything
 * else is refused. Missing keys keep their defaults and unknown keys are ignored, but a known key
 * with a wrong type or a repeated key fails the whole record.
 */
#include <gtest/gtest.h>

#include "entry/hub_records.h"

namespace tavrosel::entry {
namespace {

TEST(HubRecordsTest, ReadsTheSession) {
    const auto r = parse_hub_choose_response(R"({
        "success": true, "code": "K7Q", "title": "Sesi Pagi", "now_time": "07:45",
        "total_links": 3, "extra": {"ignored": [1, 2]},
        "active_links": [
            {"label": "IPA", "url": "https://s.b/cbt/exam/IPA1", "start_time": "07:30",
             "end_time": "09:00"},
            {"url": "https://forms.gle/x"}
        ]})");
    ASSERT_TRUE(r.ok()) << r.message();
    HubChooseResponse want;
    want.success = true;
    want.code = "K7Q";
    want.title = "Sesi Pagi";
    want.now_time = "07:45";
    want.total_links = 3;
    // The second link has only an address; its other fields become empty strings. The total above
    // stays 3 although two links are listed, because it is copied and not counted.
    want.links = {{"IPA", "https://s.b/cbt/exam/IPA1", "07:30", "09:00"},
                  {"", "https://forms.gle/x", "", ""}};
    EXPECT_EQ(r.value(), want);

    // No key is required, so an empty object equals a default record.
    const auto empty = parse_hub_choose_response("{}");
    ASSERT_TRUE(empty.ok()) << empty.message();
    EXPECT_EQ(empty.value(), HubChooseResponse{});
}

TEST(HubRecordsTest, RejectsWhatIsNotTheRecord) {
    // Values are not converted: the text "true" is no boolean, and 1.5 is not rounded. The rules
    // for types and repeated keys hold inside each link too.
    const char* const bodies[] = {
        "<html><h1>Sesi</h1></html>",
        "[]",
        R"({"success": "true"})",
        R"({"title": null})",
        R"({"total_links": -1})",
        R"({"total_links": 1.5})",
        R"({"code": "A", "code": "B"})",
        R"({"active_links": {}})",
        R"({"active_links": [null]})",
        R"({"active_links": [{"label": 5}]})",
        R"({"active_links": [{"url": "a", "url": "b"}]})",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        const auto r = parse_hub_choose_response(body);
        EXPECT_FALSE(r.ok());
        if (!r.ok()) {
            EXPECT_FALSE(r.message().empty());
        }
    }
}

} // namespace
} // namespace tavrosel::entry
