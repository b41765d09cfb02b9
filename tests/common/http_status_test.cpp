/*
 * Checks that a status number becomes the number followed by its standard reason phrase, as used
 * in messages.
 */
#include <gtest/gtest.h>

#include "common/http_status.h"

namespace tavrosel {
namespace {

TEST(HttpStatusTest, NumberAndStandardReasonPhrase) {
    struct Case {
        long status;
        const char* text;
    };
    // Numbers without a phrase keep the number and get a fixed placeholder, so even 0, which is no
    // HTTP status, still gives readable text.
    const Case cases[] = {
        {200, "200 OK"},
        {302, "302 Found"},
        {403, "403 Forbidden"},
        {404, "404 Not Found"},
        {413, "413 Content Too Large"},
        {429, "429 Too Many Requests"},
        {500, "500 Internal Server Error"},
        {511, "511 Network Authentication Required"},
        {100, "100 Continue"},
        {306, "306 <unknown status code>"}, // reserved, unused
        {418, "418 <unknown status code>"}, // reserved, unused
        {299, "299 <unknown status code>"},
        {599, "599 <unknown status code>"},
        {0, "0 <unknown status code>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(http_status_text(c.status), c.text);
    }
}

} // namespace
} // namespace tavrosel
