#include <gtest/gtest.h>

#include "gform/google_form_parser.h"
#include "gform_pages.h"

namespace tavrosel::gform {
namespace {

using testing::definition;
using testing::form_page;
using testing::RESPONSE_URL;
using testing::VIEW_URL;

// The refusal texts are written out again here and compared whole, so a change of wording in the
// parser has to be repeated in these constants.
const char* const SIGN_IN =
    "Google Form ini mewajibkan Login Akun Google (pembatasan 1 respons / kumpul email). Klien "
    "Zero-WebView (Windows Zembra) tidak menyediakan browser login Google — gunakan portal CBT "
    "Internal (/cbt) atau nonaktifkan wajib login Google pada Form.";
const char* const CLOSED = "Google Form ini sudah ditutup dan tidak lagi menerima tanggapan.";
const char* const CAPTCHA =
    "Google Form ini dilindungi CAPTCHA (reCAPTCHA) yang tidak dapat diselesaikan tanpa browser.";
const char* const NO_ITEMS = "Tidak ada butir pertanyaan yang dapat di-parse dari Google Form ini.";

// Smallest list that gives an item, for tests about something else. Positions are id, title,
// description, type code and entries; the entry holds its id, its options and the required flag,
// so this is a required short answer named entry.111.
const std::string ONE_SHORT = R"([[1,"Nama",null,0,[[111,null,1]]]])";

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failure the
// caller gets an empty model and keeps running, so tests must assert the size of `items` or
// `sections` before indexing.
GoogleFormModel parse_ok(const std::string& page, const std::string& url = VIEW_URL) {
    auto r = parse_google_form(page, url);
    EXPECT_TRUE(r.ok()) << r.message();
    return r.ok() ? std::move(r).value() : GoogleFormModel{};
}

// `good` would parse under VIEW_URL, so where it is paired with another address the refusal can
// only come from that address.
TEST(GoogleFormParserTest, RefusalsComeBeforeTheDefinition) {
    const std::string good = form_page(definition(ONE_SHORT));
    struct Case {
        const char* name;
        std::string page;
        std::string url;
        const char* message;
    };
    // Matching ignores case, hence ACCOUNTS, G-RECAPTCHA and the mixed capitals in the closed
    // notices. When a page shows both sign-in and closed signs, sign-in wins. The later cases fail
    // one step further each: marker absent, marker without an assignment, brackets left open, a
    // root without [1], and finally a readable definition that yields no item, because it has only
    // types 8, 11 and 6 or because its entry ids are a string or absent.
    const Case cases[] = {
        {"redirected to sign-in", good,
         "https://ACCOUNTS.google.com/v3/signin/identifier?continue=x", SIGN_IN},
        {"sign-in link in a page that also has a definition",
         form_page(definition(ONE_SHORT),
                   "<a href=\"https://accounts.google.com/ServiceLogin?continue=x\">Login</a>"),
         VIEW_URL, SIGN_IN},
        {"closed form address", good, "https://docs.google.com/forms/d/e/X/closedform", CLOSED},
        {"closed, Indonesian", "<div>Formulir ini Tidak Lagi Menerima Tanggapan</div>", VIEW_URL,
         CLOSED},
        {"closed, English", "<div>The form is No longer accepting responses.</div>", VIEW_URL,
         CLOSED},
        {"sign-in wins over closed",
         "accounts.google.com/ServiceLogin no longer accepting responses", VIEW_URL, SIGN_IN},
        {"captcha widget", form_page(definition(ONE_SHORT), "<div class=\"G-RECAPTCHA\"></div>"),
         VIEW_URL, CAPTCHA},
        {"captcha script",
         form_page(definition(ONE_SHORT),
                   "<script src=\"https://www.google.com/recaptcha/api.js\"></script>"),
         VIEW_URL, CAPTCHA},
        {"no definition", "<html><form action=\"x/formResponse\"></form></html>", VIEW_URL,
         "Data struktur Google Form (FB_PUBLIC_LOAD_DATA_) tidak ditemukan. Kemungkinan formulir "
         "memerlukan login atau formatnya tidak didukung."},
        {"no assignment", "<script>FB_PUBLIC_LOAD_DATA_</script>", VIEW_URL,
         "Format FB_PUBLIC_LOAD_DATA_ tidak valid."},
        {"array never closes", "<script>var FB_PUBLIC_LOAD_DATA_ = [null,[1,2;</script>", VIEW_URL,
         "Gagal memotong array JSON FB_PUBLIC_LOAD_DATA_."},
        {"root too short", form_page("[null]"), VIEW_URL,
         "Payload Google Form tidak memiliki blok metadata."},
        {"only sections and images",
         form_page(definition(
             R"([[1,"Bagian A",null,8,null,-2],[2,null,null,11,null,null,["img",0,[1,1,0]]],[3,"Catatan","teks",6]])")),
         VIEW_URL, NO_ITEMS},
        {"items without readable entry ids",
         form_page(
             definition(R"([[1,"A",null,0,[["x",null,1]]],[2,"B",null,2,[]],[3,"C",null,0]])")),
         VIEW_URL, NO_ITEMS},
    };
    // A page that parses by mistake ends the whole test at the ASSERT, so the cases after it are
    // not run; the trace names the one that stopped it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = parse_google_form(c.page, c.url);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.message(), c.message);
    }
}

TEST(GoogleFormParserTest, OddShapesAreSkippedNotFatal) {
    // Positions hold the wrong JSON types; every read must fall back, never crash.
    const char* item_lists[] = {
        R"({"a":1})",
        R"([5, "x", null, {"a":[1]}, [[]]])",
        R"([[1,"A",null,0,["entry"]], [1,"B",null,0,[5]], [1,"C",null,0,[null]]])",
        R"([[1,"G",null,7,[5, "row", null, [], [-3, [["x"]], 1]]]])",
        R"([[1,"N",null,-1,[[-7,null,1]]], [1,[1],{"x":1},2.5,[[1.5,null,1]]]])",
    };
    // The form's title, settings and root[3] are given wrong types as well, so the fallbacks at
    // form level run together with those for items. Negative and fractional entry ids such as -7
    // and 1.5 give no item, which is why each list ends in the no-items refusal.
    for (const char* items : item_lists) {
        SCOPED_TRACE(items);
        auto r = parse_google_form(form_page(definition(items, "7", "\"str\"", "[]")), VIEW_URL);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.message(), NO_ITEMS);
    }
    // Options and labels of the wrong type drop out, the item stays.
    auto m = parse_ok(form_page(definition(
        R"([[1,"P",null,2,[[9,{"o":1},1]]], [2,"G",null,7,[[10,[1,[2],["ok"]],0,"label",5,6,7,8,9,10,11,"x"]]]])")));
    // In the grid row, option 1 is no array and [2] holds a number, so only "ok" is left. The
    // label is a bare string instead of an array, so the title is just the row count, and the "x"
    // at [11] is no array, so the row stays single choice.
    ASSERT_EQ(m.items.size(), 2u);
    EXPECT_TRUE(m.items[0].options.empty());
    EXPECT_EQ(m.items[1].options, (std::vector<std::string>{"ok"}));
    EXPECT_EQ(m.items[1].title, "Pernyataan 1/1");
    EXPECT_TRUE(is_kind<MultipleChoice>(m.items[1].kind));
}

// The brackets balance, so cutting the array out of the script succeeds and the double comma is
// met only by the JSON reader. The wording after the prefix belongs to that reader, so the test
// asks only that there is some.
TEST(GoogleFormParserTest, BrokenJsonNamesTheReaderError) {
    auto r = parse_google_form(form_page("[null,[1,,2]]"), VIEW_URL);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message().rfind("Gagal mem-parse JSON Google Form: ", 0), 0u) << r.message();
    EXPECT_GT(r.message().size(), std::string("Gagal mem-parse JSON Google Form: ").size());
}

TEST(GoogleFormParserTest, ActionAddress) {
    struct Case {
        const char* name;
        std::string action; // the form element's action; empty: no form element
        std::string url;
        std::string expected;
    };
    // A page action counts only if it contains formResponse. Otherwise the address is derived from
    // the page's own: the query is cut, viewform becomes formResponse, an address already ending
    // in formResponse stays, and any other loses its trailing slashes and gains the suffix, so
    // ".../e/A//" becomes ".../e/A/formResponse".
    const Case cases[] = {
        {"from the page, entities decoded",
         "https://docs.google.com/forms/d/e/A/formResponse?x=1&amp;y=2", VIEW_URL,
         "https://docs.google.com/forms/d/e/A/formResponse?x=1&y=2"},
        {"no form element: derived, query cut", "", VIEW_URL, RESPONSE_URL},
        {"page action without formResponse is ignored", "/search", VIEW_URL, RESPONSE_URL},
        {"already a response address", "", "https://docs.google.com/forms/d/e/A/formResponse?a=b",
         "https://docs.google.com/forms/d/e/A/formResponse"},
        {"other address: slashes dropped, suffix added", "",
         "https://docs.google.com/forms/d/e/A//",
         "https://docs.google.com/forms/d/e/A/formResponse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = parse_ok(form_page(definition(ONE_SHORT), "", c.action), c.url);
        EXPECT_EQ(m.action_url, c.expected);
        // The page address is kept as passed in, query included; only the action address is
        // rewritten.
        EXPECT_EQ(m.form_url, c.url);
    }
}

TEST(GoogleFormParserTest, JsactionAttributesAreNotTheFormAction) {
    // The page's first action=" is the tail of a jsaction; a formResponse in it must not count.
    std::string page = "<div jsaction=\"x/formResponse\"></div>" +
                       form_page(definition(ONE_SHORT), "", "https://example.test/a/formResponse");
    // The expected address differs from the one that would be derived from VIEW_URL, so a match
    // shows that the form element itself was read and not the fallback.
    EXPECT_EQ(parse_ok(page).action_url, "https://example.test/a/formResponse");
}

TEST(GoogleFormParserTest, Fbzx) {
    // The value stays text, minus sign included. When the input is absent the field is nullopt,
    // not an empty string.
    EXPECT_EQ(parse_ok(form_page(definition(ONE_SHORT), "", RESPONSE_URL, "-42")).fbzx, "-42");
    EXPECT_EQ(parse_ok(form_page(definition(ONE_SHORT), "", RESPONSE_URL, "")).fbzx, std::nullopt);
    // value=" must start within 240 bytes of the name.
    const std::string far = "<input name=\"fbzx\" " + std::string(240, ' ') + "value=\"7\">";
    // 241 spaces separate the name attribute from value=", just past the limit, so the 7 is not
    // picked up.
    EXPECT_EQ(parse_ok(form_page(definition(ONE_SHORT), far, RESPONSE_URL, "")).fbzx, std::nullopt);
}

TEST(GoogleFormParserTest, TitleFallbacks) {
    struct Case {
        const char* name;
        std::string def;
        const char* title;
    };
    // The order is M[8], then root[3], then the fixed "Google Form". Being a string is what
    // decides: an empty M[8] is kept and does not fall through, while null or a metadata array
    // that ends before [8] does. Trimming follows JSON decoding, so the escaped newline goes too.
    const Case cases[] = {
        {"metadata title, trimmed", definition(ONE_SHORT, "\"  Ujian IPA \\n\""), "Ujian IPA"},
        {"empty metadata title stays empty", definition(ONE_SHORT, "\"\""), ""},
        {"title only at root[3]", definition(ONE_SHORT, "null", "[null]", "\"Sumate\""), "Sumate"},
        {"no title anywhere", definition(ONE_SHORT, "null", "[null]", "null"), "Google Form"},
        {"metadata too short for [8]", R"([null,["d",)" + ONE_SHORT + R"(],"/forms","Cadangan"])",
         "Cadangan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = parse_ok(form_page(c.def));
        EXPECT_EQ(m.title, c.title);
        // Without any section header there is still one section, number 0, which carries the
        // form's title.
        ASSERT_EQ(m.sections.size(), 1u);
        EXPECT_EQ(m.sections[0].title, c.title);
        EXPECT_EQ(m.sections[0].number, 0u);
    }
}

TEST(GoogleFormParserTest, ItemsByTypeCode) {
    // Item 3 mixes good and bad options: " B " is trimmed, the empty, numeric and missing ones
    // drop out, and "C" survives its extra fields. Item 6 is a scale without labels and gets 1 to
    // 5. Item 10 has `true` as its required flag, which does not count as 1. Item 11 has a string
    // as type code, which is carried into the unsupported label as JSON text, quotes included.
    const std::string items = R"([
        [1," Nama ","  petunjuk ",0,[[100,null,1]]],
        [2,"Cerita",null,1,[[101,null,0]]],
        [3,"Pilih",null,2,[[102,[["A"],[" B "],[""],[5],[],["C",null,-2]],1]]],
        [4,"Kota",null,3,[[103,[["Jakarta"],["Bandung"]],0]]],
        [5,"Hobi",null,4,[[104,[["Baca"],["Main"]],1]]],
        [6,"Skala",null,5,[[105,null,0]]],
        [7,"Skala 0-2",null,5,[[106,[["0"],["1"],["2"]],0]]],
        [8,"Tanggal lahir",null,9,[[107,null,1,null,null,null,null,[0,1]]]],
        [9,"Berkas",null,13,[[108,null,0]]],
        [10,null,null,0,[[109,null,true]]],
        [11,"Aneh",null,"x",[[110,null,0]]]
    ])";
    auto m = parse_ok(form_page(definition(items)));
    // `kind` is compared through its printed name, so for unsupported items the label is checked
    // along with the kind.
    struct Expect {
        const char* entry;
        const char* title;
        std::string kind;
        bool required;
        std::vector<std::string> options;
    };
    const Expect expected[] = {
        {"entry.100", "Nama", "ShortAnswer", true, {}},
        {"entry.101", "Cerita", "Paragraph", false, {}},
        {"entry.102", "Pilih", "MultipleChoice", true, {"A", "B", "C"}},
        {"entry.103", "Kota", "Dropdown", false, {"Jakarta", "Bandung"}},
        {"entry.104", "Hobi", "Checkboxes", true, {"Baca", "Main"}},
        {"entry.105", "Skala", "LinearScale", false, {"1", "2", "3", "4", "5"}},
        {"entry.106", "Skala 0-2", "LinearScale", false, {"0", "1", "2"}},
        {"entry.107", "Tanggal lahir", "Unsupported(Tipe #9)", true, {}},
        {"entry.108", "Berkas", "Unsupported(Unggah File)", false, {}},
        {"entry.109", "Pertanyaan 10", "ShortAnswer", false, {}},
        {"entry.110", "Aneh", "Unsupported(Tipe #\"x\")", false, {}},
    };
    // Must stay an ASSERT: the loop indexes both `m.items` and `expected` by the same counter.
    ASSERT_EQ(m.items.size(), std::size(expected));
    for (size_t i = 0; i < m.items.size(); ++i) {
        SCOPED_TRACE(expected[i].entry);
        const GoogleFormItem& item = m.items[i];
        EXPECT_EQ(item.entry_name, expected[i].entry);
        EXPECT_EQ(item.title, expected[i].title);
        EXPECT_EQ(kind_name(item.kind), expected[i].kind);
        EXPECT_EQ(item.required, expected[i].required);
        EXPECT_EQ(item.options, expected[i].options);
        EXPECT_EQ(item.section, 0u);
        EXPECT_EQ(item.grid_heading, "");
    }
    EXPECT_EQ(m.items[0].description, "petunjuk");
    EXPECT_EQ(m.title, "Ujian");
    EXPECT_EQ(m.description, "Deskripsi");
    // Unsupported questions stay in the item list and add a warning each, in form order; the whole
    // vector is compared, so an extra warning for a supported type would fail here.
    EXPECT_EQ(
        m.warnings,
        (std::vector<std::string>{
            "Pertanyaan 'Tanggal lahir' menggunakan tipe Google Form #9 yang belum didukung "
            "penuh.",
            "Pertanyaan 'Berkas' bertipe Unggah File (membutuhkan login Google, tidak "
            "didukung mode Zero-WebView).",
            "Pertanyaan 'Aneh' menggunakan tipe Google Form #\"x\" yang belum didukung penuh.",
        }));
}

// "Other" is an empty option flagged by O[4] = 1, offered by multiple choice and checkboxes only; a
// scale's end labels are E[3]; a rating (type 18) is answered like a scale of its listed range.
TEST(GoogleFormParserTest, OtherChoiceScaleLabelsAndRating) {
    const std::string items = R"([
        [1,"Pilih",null,2,[[200,[["A"],["",null,null,null,1]],0]]],
        [2,"Centang",null,4,[[201,[["A"],["B"],["",null,-3,null,1]],1]]],
        [3,"Tanpa lain",null,2,[[202,[["A"],["",null,null,null,0]],0]]],
        [4,"Kota",null,3,[[203,[["X"],["",null,null,null,1]],0]]],
        [5,"Skala",null,5,[[204,[["1"],["2"],["3"]],0,[" Buruk ","Baik "]]]],
        [6,"Skala polos",null,5,[[205,[["1"],["2"]],0,["",""]]]],
        [7,"Bintang",null,18,[[206,[["1"],["2"],["3"]],1]]],
        [8,"Bintang tanpa daftar",null,18,[[207,null,0]]]
    ])";
    auto m = parse_ok(form_page(definition(items)));
    struct Expect {
        const char* entry;
        std::string kind;
        bool has_other;
        std::vector<std::string> options;
        const char* low;
        const char* high;
    };
    const Expect expected[] = {
        {"entry.200", "MultipleChoice", true, {"A"}, "", ""},
        {"entry.201", "Checkboxes", true, {"A", "B"}, "", ""},
        {"entry.202", "MultipleChoice", false, {"A"}, "", ""},
        {"entry.203", "Dropdown", false, {"X"}, "", ""},
        {"entry.204", "LinearScale", false, {"1", "2", "3"}, "Buruk", "Baik"},
        {"entry.205", "LinearScale", false, {"1", "2"}, "", ""},
        {"entry.206", "LinearScale", false, {"1", "2", "3"}, "", ""},
        {"entry.207", "LinearScale", false, {"1", "2", "3", "4", "5"}, "", ""},
    };
    ASSERT_EQ(m.items.size(), std::size(expected));
    for (size_t i = 0; i < m.items.size(); ++i) {
        SCOPED_TRACE(expected[i].entry);
        const GoogleFormItem& item = m.items[i];
        EXPECT_EQ(item.entry_name, expected[i].entry);
        EXPECT_EQ(kind_name(item.kind), expected[i].kind);
        EXPECT_EQ(item.has_other, expected[i].has_other);
        EXPECT_EQ(item.options, expected[i].options);
        EXPECT_EQ(item.low_label, expected[i].low);
        EXPECT_EQ(item.high_label, expected[i].high);
    }
    EXPECT_TRUE(m.items[6].required);
    EXPECT_TRUE(m.warnings.empty()); // a rating is no longer refused
}

TEST(GoogleFormParserTest, SectionsNumberTheirItems) {
    const std::string items = R"([
        [1,"Satu",null,0,[[100,null,0]]],
        [2,"  Identitas ","isi data",8,null,-2],
        [3,"Dua",null,0,[[101,null,0]]],
        [4,null,null,8,null,-3],
        [5,"Tiga",null,0,[[102,null,0]]]
    ])";
    auto m = parse_ok(form_page(definition(items)));
    // Two headers give three sections, because section 0 exists before any header is met. An item
    // takes the section open when it is reached, so "Satu" is in 0, "Dua" in 1 and "Tiga" in 2.
    // Headers themselves do not become items.
    ASSERT_EQ(m.sections.size(), 3u);
    EXPECT_EQ(m.sections[1].title, "Identitas");
    EXPECT_EQ(m.sections[1].description, "isi data");
    EXPECT_EQ(m.sections[1].number, 1u);
    // The fallback title counts from one while `number` counts from zero, so number 2 is shown as
    // 3.
    EXPECT_EQ(m.sections[2].title, "Bagian 3");
    EXPECT_EQ(m.sections[2].number, 2u);
    ASSERT_EQ(m.items.size(), 3u);
    EXPECT_EQ(m.items[0].section, 0u);
    EXPECT_EQ(m.items[1].section, 1u);
    EXPECT_EQ(m.items[2].section, 2u);
}

TEST(GoogleFormParserTest, GridGivesOneItemPerRow) {
    const std::string cols = R"([["Setuju"],["Tidak"]])";
    // A grid row holds its entry id, the columns, the required flag and the label array. Position
    // [11] picks the kind: [1] makes checkboxes, while [0] or a row that ends earlier means one
    // choice.
    const std::string items = R"([
        [1,"Sikap","Pilih satu",7,[
            [200,)" + cols + R"(,1,[" A "]],
            [201,)" + cols + R"(,0,["B"],null,null,null,null,null,null,null,[0]],
            [202,)" + cols + R"(,1,["C"],null,null,null,null,null,null,null,[1]]
        ]],
        [2,"Centang",null,7,[
            ["bad",[["x"]],1,["Lewat"]],
            [300,[["x"]],0,[]]
        ]]
    ])";
    auto m = parse_ok(form_page(definition(items)));
    ASSERT_EQ(m.items.size(), 4u);
    // Row number and total count the rows as they stand in the definition. The second grid loses
    // its row with the id "bad", yet the remaining one is still 2/2. An empty label leaves out the
    // brackets.
    const char* titles[] = {"[Pernyataan 1/3] A", "[Pernyataan 2/3] B", "[Pernyataan 3/3] C",
                            "Pernyataan 2/2"};
    const char* kinds[] = {"MultipleChoice", "MultipleChoice", "Checkboxes", "MultipleChoice"};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(titles[i]);
        EXPECT_EQ(m.items[i].title, titles[i]);
        EXPECT_EQ(kind_name(m.items[i].kind), kinds[i]);
        EXPECT_EQ(m.items[i].description, "");
    }
    // Title and description of the grid are joined by a newline on the first row only, which is
    // also why `description` is empty on the rows.
    EXPECT_EQ(m.items[0].grid_heading, "Sikap\nPilih satu");
    EXPECT_EQ(m.items[1].grid_heading, "");
    EXPECT_EQ(m.items[2].grid_heading, "");
    // The row with i = 0 was dropped, so the second grid shows no heading.
    EXPECT_EQ(m.items[3].grid_heading, "");
    EXPECT_EQ(m.items[0].entry_name, "entry.200");
    EXPECT_EQ(m.items[3].entry_name, "entry.300");
    EXPECT_EQ(m.items[0].options, (std::vector<std::string>{"Setuju", "Tidak"}));
    // The required flag is read per row, so rows of one grid can differ.
    EXPECT_TRUE(m.items[0].required);
    EXPECT_FALSE(m.items[1].required);
}

TEST(GoogleFormParserTest, EmailItemComesFirstWhenCollected) {
    struct Case {
        const char* name;
        std::string body;
        std::string settings;
        bool expected;
    };
    // Any one sign is enough: an input named emailAddress in the page, settings[6] equal to 3, or
    // settings[4] equal to 1. Missing settings count as not collected.
    const Case cases[] = {
        {"page input", "<input type=\"email\" name=\"emailAddress\" required>",
         "[null,null,null,null,0]", true},
        {"newer definition flag [6] = 3", "", "[null,null,null,2,0,null,3]", true},
        {"older definition flag [4] = 1", "", "[1,null,null,null,1]", true},
        {"flag [6] = 1 is not collection", "", "[null,null,null,2,0,null,1]", false},
        {"no settings", "", "null", false},
    };
    // The section header comes before the only question, so the e-mail item's section 0 shows that
    // it is placed ahead of the form's own sections.
    const std::string items = R"([[1,"Bagian",null,8,null],[2,"Nama",null,0,[[100,null,1]]]])";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = parse_ok(form_page(definition(items, "\"Ujian\"", c.settings), c.body));
        ASSERT_EQ(m.items.size(), c.expected ? 2u : 1u);
        if (c.expected) {
            const GoogleFormItem& e = m.items[0];
            EXPECT_EQ(e.entry_name, "emailAddress");
            EXPECT_EQ(e.title, "Alamat Email Peserta");
            EXPECT_TRUE(is_kind<ShortAnswer>(e.kind));
            EXPECT_TRUE(e.required);
            EXPECT_EQ(e.section, 0u);
        }
        // The last item is the form's own question whether or not the e-mail item was put in front
        // of it.
        EXPECT_EQ(m.items.back().entry_name, "entry.100");
    }
    // With e-mail collected, a form of only sections and images still loads.
    auto m = parse_ok(form_page(definition(R"([[1,"A",null,8,null],[2,null,null,11,null]])",
                                           "\"Ujian\"", "[null,null,null,2,0,null,3]")));
    ASSERT_EQ(m.items.size(), 1u);
    EXPECT_EQ(m.items[0].entry_name, "emailAddress");
    // The two are the initial section and "A"; the image adds neither a section nor an item.
    EXPECT_EQ(m.sections.size(), 2u);
}

TEST(GoogleFormParserTest, FallbackQuestionNumberCountsEmailItem) {
    auto m = parse_ok(form_page(definition(R"([[1,"",null,0,[[100,null,0]]]])"),
                                "<input name=\"emailAddress\">"));
    ASSERT_EQ(m.items.size(), 2u);
    // The number is the item's place in the finished list, not the 1 that stands as its id. An
    // empty title is replaced just like a null one.
    EXPECT_EQ(m.items[1].title, "Pertanyaan 2");
}

} // namespace
} // namespace tavrosel::gform
