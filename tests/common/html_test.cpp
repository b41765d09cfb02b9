/*
 * Checks two helpers that get text out of HTML by scanning it: one turns a fragment into a single
 * line of plain text, the other cuts out what stands between two markers. Broken markup is
 * ordinary input for both.
 */
#include <gtest/gtest.h>

#include "common/html.h"

namespace tavrosel::html {
namespace {

// Tags must go before entities are decoded, or the "<tag>" made from entities would be removed as
// markup. Decoding &amp;amp; first lets "&amp;amp;lt;" become "&amp;lt;" and then "<". White space
// is collapsed and trimmed after that, so that &amp;nbsp; counts as a space too.
TEST(HtmlTest, HtmlToText) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"entities and collapsed spaces", "<b>A&amp;B</b>  &nbsp;x", "A&B x"},
        {"double-escaped less-than", "&amp;lt;tag&amp;gt;", "<tag>"},
        {"all entities", "&lt;&gt;&quot;&#039;", "<>\"'"},
        {"tags separate words", "<p>satu</p><p>dua</p>", "satu dua"},
        {"stray closing bracket dropped", "a > b", "a b"},
        {"unclosed tag swallows the rest", "kata <span class=", "kata"},
        {"unicode white space collapses",
         "a\xC2\xA0\xE3\x80\x80"
         "b\n\tc",
         "a b c"},
        {"non-breaking entity at the ends", "&nbsp;x&nbsp;", "x"},
        {"unknown entity kept", "&copy; 2024", "&copy; 2024"},
        {"invalid UTF-8 kept", "<i>caf\xE9</i>", "caf\xE9"},
        {"only tags", "<br/><hr>", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(html_to_text(c.in), c.out);
    }
}

// Markers match without regard to ASCII case. The start marker may end in the middle of a tag:
// after "<h1" the rest up to ">" is skipped, so attributes do not reach the result.
TEST(HtmlTest, ExtractBetween) {
    struct Case {
        const char* name;
        std::string text;
        std::string start;
        std::string end;
        // An empty text means that both markers were found with nothing between them; no value
        // means that the search failed.
        std::optional<std::string> out;
    };
    const Case cases[] = {
        {"tag with attributes", "<H1 class=\"t\">Sesi Pagi</h1>", "<h1", "</h1>", "Sesi Pagi"},
        {"inner case kept", "x<div class=\"font-bold mb-1\">Ujian IPA</DIV>",
         "<div class=\"font-bold", "</div>", "Ujian IPA"},
        {"first start marker wins", "<h1>a</h1><h1>b</h1>", "<h1", "</h1>", "a"},
        {"empty inside", "<h1></h1>", "<h1", "</h1>", ""},
        {"no start marker", "<h2>a</h2>", "<h1", "</h1>", std::nullopt},
        {"no end of start tag", "<h1 class=", "<h1", "</h1>", std::nullopt},
        {"no end marker", "<h1>judul", "<h1", "</h1>", std::nullopt},
        {"end marker before start tag ends", "</h1><h1>x", "<h1>", "</h1>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extract_between(c.text, c.start, c.end), c.out);
    }
}

} // namespace
} // namespace tavrosel::html
