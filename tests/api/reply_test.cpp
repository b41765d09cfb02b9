#include <gtest/gtest.h>

#include "api/reply.h"
#include "api/server_info.h"

namespace tavrosel::api {
namespace {

constexpr ReplyWording PING_WORDS{"Server tidak terjangkau: ", "Respons ping tidak valid: "};

HttpResponse answered(std::string body, std::optional<Error> broke = std::nullopt) {
    HttpResponse r;
    r.status = 500; // never looked at
    r.body = std::move(body);
    r.body_error = std::move(broke);
    return r;
}

// Every failure keeps the words of its cause after the step's prefix, and its kind.
TEST(ReplyTest, FailuresAreWordedByStepAndKeepTheirKind) {
    struct Case {
        const char* name;
        Result<HttpResponse> reply;
        std::string message;
        ErrorKind kind;
    };
    const Case cases[] = {
        {"no answer", Error{"Couldn't connect to server", ErrorKind::Connect},
         "Server tidak terjangkau: Couldn't connect to server", ErrorKind::Connect},
        {"body broke off", answered("", Error{"transfer closed", ErrorKind::Read}),
         "Respons ping tidak valid: transfer closed", ErrorKind::Read},
        {"body refused for its size",
         answered("", Error{"balasan server terlalu besar", ErrorKind::BodyTooLarge}),
         "Respons ping tidak valid: balasan server terlalu besar", ErrorKind::BodyTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ping = read_record(c.reply, PING_WORDS, parse_ping_response);
        ASSERT_FALSE(ping.ok());
        EXPECT_EQ(ping.error().message, c.message);
        EXPECT_EQ(ping.error().kind, c.kind);
    }
    auto html = read_record(Result<HttpResponse>(answered("<html>502</html>")), PING_WORDS,
                            parse_ping_response);
    ASSERT_FALSE(html.ok());
    EXPECT_TRUE(html.error().message.starts_with("Respons ping tidak valid: ")) << html.message();
    EXPECT_GT(html.error().message.size(), std::string("Respons ping tidak valid: ").size());
    EXPECT_EQ(html.error().kind, ErrorKind::Parse);
}

TEST(ReplyTest, AWholeBodyIsReadWhateverTheStatus) {
    auto ping = read_record(Result<HttpResponse>(answered(R"({"server":"S","time":"07:30"})")),
                            PING_WORDS, parse_ping_response);
    ASSERT_TRUE(ping.ok()) << ping.message();
    EXPECT_EQ(ping->server, "S");
    // reply_body keeps the bytes as they came; reply_text reads them as UTF-8.
    const Result<HttpResponse> latin1 = answered("caf\xe9");
    EXPECT_EQ(reply_body(latin1, PING_WORDS).value(), "caf\xe9");
    EXPECT_EQ(reply_text(latin1, PING_WORDS).value(), "caf\xef\xbf\xbd");
}

} // namespace
} // namespace tavrosel::api
