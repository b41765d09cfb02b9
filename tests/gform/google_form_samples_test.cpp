// Real form pages captured from public Google Forms. The licensed ones live in the fixtures; the
// others are read from the shared folder when it is there.

#include <filesystem>

#include <gtest/gtest.h>

#include "gform/google_form_parser.h"
#include "gform/google_form_submission.h"
#include "gform_pages.h"

namespace tavrosel::gform {
namespace {

using testing::page_around;
using testing::read_text;

// Passed to the parser with each page. When the page gives no address of its own, the action
// address is built from this one, with viewform turned into formResponse, as sample 11 shows.
const char* const PAGE_URL = "https://docs.google.com/forms/d/e/1FAIpQLSsample/viewform";

// An unreadable fixture records a failure with its name and yields an empty page. EXPECT is used
// because the fatal ASSERT macros need a function returning void.
std::string fixture(const char* name) {
    auto text = read_text(std::string(TAVROSEL_FIXTURES_DIR) + "/gform/" + name);
    EXPECT_TRUE(text.has_value()) << name;
    return text.value_or("");
}

// Reads a capture from the shared folder; skips the test when the folder is absent.
#define SHARED_SAMPLE(var, name)                                                                   \
    const std::string var##_path = std::string(TAVROSEL_SHARED_DIR) + "/gform-samples/" + (name);  \
    if (!std::filesystem::exists(var##_path)) {                                                    \
        GTEST_SKIP() << "shared samples absent";                                                   \
    }                                                                                              \
    const std::string var = read_text(var##_path).value_or("")

// A refused page fails the test with the parser's message, and the caller gets an empty model.
// Tests that expect a refusal call parse_google_form directly.
GoogleFormModel parse_ok(const std::string& page) {
    auto r = parse_google_form(page, PAGE_URL);
    EXPECT_TRUE(r.ok()) << r.message();
    return r.ok() ? std::move(r).value() : GoogleFormModel{};
}

// One expected question, in page order. The kind is compared as the text from kind_name, so an
// unsupported question's label is checked as well, as in "Unsupported(Tipe #9)".
struct Row {
    const char* entry;
    const char* title;
    const char* kind;
    bool required;
    std::uint32_t section;
};

// Order matters: row i is compared with item i. The size check comes first because the loop
// indexes the items by row number.
void expect_items(const GoogleFormModel& m, const std::vector<Row>& rows) {
    ASSERT_EQ(m.items.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // Names the entry in each failure below, since an index alone is hard to find among many
        // rows.
        SCOPED_TRACE(rows[i].entry);
        EXPECT_EQ(m.items[i].entry_name, rows[i].entry);
        EXPECT_EQ(m.items[i].title, rows[i].title);
        EXPECT_EQ(kind_name(m.items[i].kind), rows[i].kind);
        EXPECT_EQ(m.items[i].required, rows[i].required);
        EXPECT_EQ(m.items[i].section, rows[i].section);
    }
}

TEST(GoogleFormSamplesTest, EveryCoreTypeWithGrids) { // sample 05
    auto m = parse_ok(fixture("sample-05.html"));
    EXPECT_EQ(m.title, "Test form");
    EXPECT_EQ(m.description, "form description");
    EXPECT_EQ(m.fbzx, "3047889860006435785");
    // The /u/0/ part is absent from PAGE_URL, so this address can only have come from the page
    // itself.
    EXPECT_EQ(m.action_url,
              "https://docs.google.com/forms/u/0/d/e/"
              "1FAIpQLSf5YK1mmRKPoFCFxNuH0XgyJ4bSRpFk3K5NkS-nlX4VBdysAw/formResponse");
    ASSERT_EQ(m.sections.size(), 1u);
    // A grid is no item of its own: each of its rows becomes one, with its own entry name and a
    // title giving its place, so "[Pernyataan 2/4] Row 2" is the second of four rows. The required
    // flag is repeated on each row. Later checks use the indexes of this list: 4 to 11 are choices
    // and scales, 12 to 25 grid rows.
    expect_items(
        m, {
               {"entry.1973567836", "Short answer question", "ShortAnswer", false, 0},
               {"entry.1027526081", "Short answer question (required)", "ShortAnswer", true, 0},
               {"entry.103082236", "Paragraph question", "Paragraph", false, 0},
               {"entry.1047017538", "Paragraph question (required)", "Paragraph", true, 0},
               {"entry.279371716", "Multiple choice", "MultipleChoice", false, 0},
               {"entry.37251313", "Multiple choice (required)", "MultipleChoice", true, 0},
               {"entry.1523245781", "Checkboxes", "Checkboxes", false, 0},
               {"entry.357735393", "Multiple choice (required)", "Checkboxes", true, 0},
               {"entry.248358011", "Dropdown", "Dropdown", false, 0},
               {"entry.882375941", "Dropdown (required)", "Dropdown", true, 0},
               {"entry.55542064", "Linear scale", "LinearScale", false, 0},
               {"entry.718227682", "Linear scale (required)", "LinearScale", true, 0},
               {"entry.498463833", "[Pernyataan 1/4] Row 1", "MultipleChoice", false, 0},
               {"entry.1786304611", "[Pernyataan 2/4] Row 2", "MultipleChoice", false, 0},
               {"entry.1040425630", "[Pernyataan 3/4] Row 3", "MultipleChoice", false, 0},
               {"entry.1772075609", "[Pernyataan 4/4] Row 4", "MultipleChoice", false, 0},
               {"entry.1054835510", "[Pernyataan 1/4] Row 1", "MultipleChoice", true, 0},
               {"entry.1839167326", "[Pernyataan 2/4] Row 2", "MultipleChoice", true, 0},
               {"entry.835156322", "[Pernyataan 3/4] Row 3", "MultipleChoice", true, 0},
               {"entry.335240212", "[Pernyataan 4/4] Row 4", "MultipleChoice", true, 0},
               {"entry.657749623", "[Pernyataan 1/3] Row 1", "Checkboxes", false, 0},
               {"entry.924822411", "[Pernyataan 2/3] Row 2", "Checkboxes", false, 0},
               {"entry.1950277088", "[Pernyataan 3/3] Row 3", "Checkboxes", false, 0},
               {"entry.1456685102", "[Pernyataan 1/3] Row 1", "Checkboxes", true, 0},
               {"entry.261027955", "[Pernyataan 2/3] Row 2", "Checkboxes", true, 0},
               {"entry.1093784376", "[Pernyataan 3/3] Row 3", "Checkboxes", true, 0},
               {"entry.1162784826", "Date", "Unsupported(Tipe #9)", false, 0},
               {"entry.817206224", "Date (required)", "Unsupported(Tipe #9)", true, 0},
           });
    // The free-text "other" choice is no option here.
    EXPECT_EQ(m.items[4].options, (std::vector<std::string>{"Option 1", "Option 2", "Option 3"}));
    // The scale from 0 to 10 is spelled out as eleven text options, both ends included.
    EXPECT_EQ(m.items[11].options.size(), 11u);
    EXPECT_EQ(m.items[11].options.front(), "0");
    EXPECT_EQ(m.items[12].grid_heading, "Multiple choice grid");
    // A grid's description follows its title after a line break.
    EXPECT_EQ(m.items[16].grid_heading, "Multiple choice grid (required)\nWith description");
    // Only the first row of the grid, item 12, carries the heading; item 13 is the second row and
    // leaves it empty, so the heading is not repeated.
    EXPECT_EQ(m.items[13].grid_heading, "");
    // The options of a grid row are the grid's columns: this grid has three rows and four columns.
    EXPECT_EQ(m.items[20].options.size(), 4u);
    // One warning for each of the two date questions, which are kept as unsupported items rather
    // than dropped.
    EXPECT_EQ(m.warnings.size(), 2u);
}

// The page draws "Other" as a control valued __other_option__ (one radio, one checkbox) and the
// 0-10 scale with its two end labels; the model says the same, and the body posts Other as Google
// reads it: the choice and its text under .other_option_response.
TEST(GoogleFormSamplesTest, OtherChoicesAndScaleLabelsOfTheRealPage) { // sample 05
    // The raw page is kept beside the model because the number of "other" controls is counted in
    // its markup and compared with the parsed items.
    const std::string page = fixture("sample-05.html");
    auto m = parse_ok(page);
    size_t page_others = 0;
    // The quotes are part of the search text, so only the complete quoted value counts. Each
    // search starts one character past the last hit, or it would find the same one forever.
    for (size_t at = page.find("\"__other_option__\""); at != std::string::npos;
         at = page.find("\"__other_option__\"", at + 1)) {
        ++page_others;
    }
    std::vector<std::string> with_other;
    for (const auto& item : m.items) {
        if (item.has_other) {
            with_other.push_back(item.entry_name);
        }
    }
    EXPECT_EQ(with_other.size(), page_others);
    EXPECT_EQ(with_other, (std::vector<std::string>{"entry.279371716", "entry.1523245781"}));
    EXPECT_EQ(m.items[10].low_label, ""); // the 1-5 scale has none
    EXPECT_EQ(m.items[11].low_label, "Min number label");
    EXPECT_EQ(m.items[11].high_label, "Max number label");

    // Its required date question cannot be answered here (and refuses the whole body): left out.
    for (auto& item : m.items) {
        // Only the required flag changes; the item stays in the list, so the indexes and the order
        // of the body are the same as before.
        if (is_kind<Unsupported>(item.kind)) {
            item.required = false;
        }
    }
    // Choices and scales are answered with one string, checkboxes with an array even for a single
    // tick. The text for "other" sits under its own key from other_response_name. Each question
    // still required has an answer here, since a missing one would make the build fail.
    GoogleFormAnswers answers = {
        {"entry.1027526081", "Ada"},
        {"entry.1047017538", "Ada"},
        {"entry.279371716", OTHER_OPTION},
        {other_response_name("entry.279371716"), " Pilihan saya "},
        {"entry.37251313", "Option 2"},
        {"entry.1523245781", json::Json::array({OTHER_OPTION, "Option 3"})},
        {other_response_name("entry.1523245781"), "Lain & lagi"},
        {"entry.357735393", json::Json::array({"Option 1"})},
        {"entry.882375941", "Option 1"},
        {"entry.718227682", "10"},
        {"entry.1054835510", "Column 1"},
        {"entry.1839167326", "Column 1"},
        {"entry.835156322", "Column 1"},
        {"entry.335240212", "Column 1"},
        {"entry.1456685102", json::Json::array({"Column 1"})},
        {"entry.261027955", json::Json::array({"Column 1"})},
        {"entry.1093784376", json::Json::array({"Column 1"})},
    };
    auto fields = build_google_form_submission(m, answers);
    // The fields are dereferenced on the next line, so a refused build must end the test here.
    ASSERT_TRUE(fields.ok()) << fields.message();
    const std::string body = encode_form_body(*fields);
    // One unbroken piece of the body is matched, which also proves the order: the choice, its
    // text, then the next question. " Pilihan saya " loses its outer spaces and its inner space
    // becomes a plus, giving "Pilihan+saya".
    EXPECT_NE(body.find("&entry.279371716=__other_option__&entry.279371716.other_option_response="
                        "Pilihan+saya&entry.37251313="),
              std::string::npos)
        << body;
    // Each tick posts a field of its own under the same name, in the order of the answer array,
    // and the text follows once after them. The ampersand in "Lain & lagi" must become %26, or it
    // would start a new field.
    EXPECT_NE(body.find("&entry.1523245781=__other_option__&entry.1523245781=Option+3&entry."
                        "1523245781.other_option_response=Lain+%26+lagi&entry.357735393="),
              std::string::npos)
        << body;
}

TEST(GoogleFormSamplesTest, OneOfEachElement) { // sample 11
    // This fixture holds only the form's data as JSON; page_around turns it into a page the parser
    // accepts.
    auto m = parse_ok(page_around(fixture("sample-11.json")));
    EXPECT_EQ(m.title, "02.1_Elements");
    // Absent is told apart from empty: the value is optional and stays unset.
    EXPECT_EQ(m.fbzx, std::nullopt);
    // PAGE_URL with its last part replaced, as this page brings no address.
    EXPECT_EQ(m.action_url, "https://docs.google.com/forms/d/e/1FAIpQLSsample/formResponse");
    // Date and DateTime share type 9, Time and Duration share type 10, so the label alone does not
    // tell them apart. A grid with a single row is still numbered, as 1/1.
    expect_items(m, {
                        {"entry.1248303100", "Short", "ShortAnswer", false, 0},
                        {"entry.1619539708", "Paragraph", "Paragraph", false, 0},
                        {"entry.332556401", "Radio", "MultipleChoice", false, 0},
                        {"entry.1438759666", "Checkboxes", "Checkboxes", false, 0},
                        {"entry.2136926694", "Dropdown", "Dropdown", false, 0},
                        {"entry.1371014301", "Scale", "LinearScale", false, 0},
                        {"entry.1137920119", "[Pernyataan 1/1] Row 1", "MultipleChoice", false, 0},
                        {"entry.476435380", "[Pernyataan 1/1] Row 1", "Checkboxes", false, 0},
                        {"entry.1562945923", "Date", "Unsupported(Tipe #9)", false, 0},
                        {"entry.1952395559", "DateTime", "Unsupported(Tipe #9)", false, 0},
                        {"entry.762776891", "Time", "Unsupported(Tipe #10)", false, 0},
                        {"entry.163457168", "Duration", "Unsupported(Tipe #10)", false, 0},
                    });
    EXPECT_EQ(m.items[0].description, "Short_descr");
    // Item 6 is the only row of its grid and so also the first, which is why it carries the
    // heading.
    EXPECT_EQ(m.items[6].grid_heading, "RadioGrid\nRadioGrid_descr");
    // One for each of the four unsupported questions at the end of the list.
    EXPECT_EQ(m.warnings.size(), 4u);
}

TEST(GoogleFormSamplesTest, OtherChoiceAndSectionJumps) { // sample 12
    auto m = parse_ok(page_around(fixture("sample-12.json")));
    ASSERT_EQ(m.sections.size(), 2u);
    EXPECT_EQ(m.sections[1].title, "Page2");
    // The last question comes after the page break and belongs to section 1. Choices that jump to
    // another section are parsed as ordinary options.
    expect_items(m,
                 {
                     {"entry.746016953", "Radio", "MultipleChoice", false, 0},
                     {"entry.1093560649", "Radio_other", "MultipleChoice", false, 0},
                     {"entry.662883479", "Radio_actions_other", "MultipleChoice", false, 0},
                     {"entry.336799860", "Radio_actions_other_ignored", "MultipleChoice", false, 1},
                 });
    for (const auto& item : m.items) {
        // The free-text choice shows up only in has_other; the option list is the same with it or
        // without it.
        EXPECT_EQ(item.options, (std::vector<std::string>{"Opt1", "Opt2", "Opt3"}));
        EXPECT_EQ(item.has_other, item.title != "Radio") << item.title;
    }
}

TEST(GoogleFormSamplesTest, IndonesianFormWithUploadAndDate) { // sample 01
    // The macro is expanded in the test body because GTEST_SKIP returns from the enclosing
    // function. It checks for this one file and defines page and page_path.
    SHARED_SAMPLE(page, "sample-01.html");
    auto m = parse_ok(page);
    EXPECT_EQ(m.title, "UJI SIMILARITY  TESIS DAN DISERTASI MAHASISWA FEB UNAIR");
    EXPECT_EQ(m.fbzx, "8794056136159474434");
    EXPECT_EQ(m.action_url,
              "https://docs.google.com/forms/u/0/d/e/"
              "1FAIpQLSdo6DHZ1ibqwXy3yF6PeVkCGYTd37fIhuKPSd9GKhtwHZpzDw/formResponse");
    // Titles are compared exactly: double spaces stay, as in "NOMOR  WA", and a link in a title
    // remains plain text. An upload is labelled by name, a date only by its type number. Both keep
    // their required flag although they cannot be answered here.
    expect_items(m,
                 {
                     {"entry.702339076", "NAMA LENGKAP", "ShortAnswer", true, 0},
                     {"entry.1594801664", "NIM", "ShortAnswer", true, 0},
                     {"entry.2059468566", "EMAIL", "ShortAnswer", true, 0},
                     {"entry.975763632", "JUDUL", "Paragraph", true, 0},
                     {"entry.396700060", "NOMOR  WA", "ShortAnswer", false, 0},
                     {"entry.712006395", "JENIS KARYA", "MultipleChoice", true, 0},
                     {"entry.10970267", "ISILAH TANGGAL SUBMIT", "Unsupported(Tipe #9)", true, 0},
                     {"entry.1143328699", "UPLOAD FILE", "Unsupported(Unggah File)", true, 0},
                     {"entry.335273892",
                      "DOWNLOAD   HASIL KLIK LINK (CARI NAMA SAUDARA SILAKAN UNDUH) "
                      "https://drive.google.com/drive/folders/"
                      "1XuHqYcwg1zSg2YV4rBWEb24tMKoOUf1b7pnT-fP4MQ5XuTHn_xMf1iR61axGSAHU3saWaSnw?"
                      "usp=sharing",
                      "Paragraph", false, 0},
                     {"entry.440917106", "PAKTA INTEGRITAS PETUGAS", "Paragraph", false, 0},
                 });
    // One for the date and one for the upload.
    EXPECT_EQ(m.warnings.size(), 2u);
}

TEST(GoogleFormSamplesTest, ShopFormWithFiveSections) { // sample 03
    SHARED_SAMPLE(page, "sample-03.html");
    auto m = parse_ok(page);
    EXPECT_EQ(m.title, "Sayuran");
    // Only the titles are collected, so one comparison covers the number of sections, their order
    // and their names. The first section bears the form's own title, and five more follow it.
    std::vector<std::string> sections;
    for (const auto& s : m.sections) {
        sections.push_back(s.title);
    }
    EXPECT_EQ(sections, (std::vector<std::string>{"Sayuran", "Bumbu", "Daging", "Nama / Phone",
                                                  "Delivery", "Total Amount"}));
    // Fatal, because the checks below index items up to 46.
    ASSERT_EQ(m.items.size(), 47u);
    EXPECT_EQ(m.items[0].entry_name, "entry.1414092695");
    EXPECT_EQ(m.items[0].description, "IDR 6000");
    EXPECT_EQ(m.items[0].options, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_TRUE(is_kind<Dropdown>(m.items[0].kind));
    EXPECT_EQ(m.items[20].section, 1u);
    // Items 30 and 31 lie on either side of a page break: the last item of "Bumbu" and the first
    // of "Daging".
    EXPECT_EQ(m.items[30].section, 1u);
    EXPECT_EQ(m.items[31].section, 2u);
    // One-element entries: no options and not required.
    EXPECT_EQ(m.items[45].entry_name, "entry.431420741");
    EXPECT_FALSE(m.items[45].required);
    EXPECT_TRUE(m.items[45].options.empty());
    // Section 5 is the last one, "Total Amount", counted from 0.
    EXPECT_EQ(m.items[45].section, 5u);
    EXPECT_TRUE(is_kind<Paragraph>(m.items[46].kind));
    EXPECT_TRUE(m.warnings.empty());
}

TEST(GoogleFormSamplesTest, ImageFirstAndTwoSections) { // sample 06
    SHARED_SAMPLE(page, "sample-06.html");
    auto m = parse_ok(page);
    EXPECT_EQ(m.action_url,
              "https://docs.google.com/forms/d/e/"
              "1FAIpQLSeJ-Q7ZaMp6Bpi8-K5rEt7psCZ7GeQNT5lJ79u3U3dLtKnzqQ/formResponse");
    // Fatal, as the next line reads the third section.
    ASSERT_EQ(m.sections.size(), 3u);
    EXPECT_EQ(m.sections[2].title, "Employment");
    ASSERT_EQ(m.items.size(), 12u);
    // The page opens with an image, yet item 0 is the first question: an image takes up no index
    // in the list.
    EXPECT_EQ(m.items[0].entry_name, "entry.1750028610");
    EXPECT_EQ(m.items[0].title, "Full Name");
    EXPECT_TRUE(is_kind<Checkboxes>(m.items[9].kind));
    EXPECT_EQ(m.items[9].section, 1u);
    EXPECT_EQ(m.items[11].section, 2u);
    // Holds for all twelve questions, in each of the three sections.
    for (const auto& item : m.items) {
        EXPECT_TRUE(item.required) << item.title;
    }
}

// The definition names a picture by Google's media id and layout size; its address comes from the
// item's markup, found by `data-item-id` (an image item, sample 06) or by the item's
// `data-params` (a question with a picture, sample 01).
TEST(GoogleFormSamplesTest, PicturesTakeTheirAddressFromTheItemsMarkup) {
    {
        // Each sample has its own block because the macro defines page and page_path, which would
        // clash in one scope. If this file is absent the whole test is skipped, the second block
        // included.
        SHARED_SAMPLE(page, "sample-06.html");
        auto m = parse_ok(page);
        ASSERT_EQ(m.pictures.size(), 1u);
        EXPECT_EQ(m.pictures[0].image.url,
                  "https://lh5.googleusercontent.com/"
                  "sntJu3YCUPqPjXuhcQHds6fp9yD2VaHqRGRFOS7AAU_S_U2Ir2L258wgUbrDjLlhzvdCrz0ex6lPNMI"
                  "SmmGuufgTAB1T5pc2Sp68X-gfIid6J9SXaXuTZpXFf_GNxbjZCw=w720");
        // The width agrees with the =w720 at the end of the address.
        EXPECT_EQ(m.pictures[0].image.width, 720);
        EXPECT_EQ(m.pictures[0].image.height, 415);
        EXPECT_EQ(m.pictures[0].section, 0u);
        EXPECT_EQ(m.pictures[0].before_item, 0u); // before "Full Name"
        ASSERT_EQ(m.items.size(), 12u);           // the image is no item to answer
        // The picture stands on its own in m.pictures and must not be attached to a neighbouring
        // question as well.
        for (const auto& item : m.items) {
            EXPECT_FALSE(item.image.has_value()) << item.title;
        }
    }
    {
        SHARED_SAMPLE(page, "sample-01.html");
        auto m = parse_ok(page);
        // The reverse of the first block: a picture that belongs to a question is stored on the
        // item and not listed among the form's pictures.
        EXPECT_TRUE(m.pictures.empty());
        // Points into m.items, which stays valid because the model is not changed after the
        // search.
        const GoogleFormItem* pakta = nullptr;
        for (const auto& item : m.items) {
            if (item.title == "PAKTA INTEGRITAS PETUGAS") {
                pakta = &item;
            } else {
                // Each other question must have no picture, so an address matched to the wrong
                // item fails here.
                EXPECT_FALSE(item.image.has_value()) << item.title;
            }
        }
        // Both fatal checks guard the dereferences below: first that the question was found, then
        // that it has a picture.
        ASSERT_NE(pakta, nullptr);
        ASSERT_TRUE(pakta->image.has_value());
        EXPECT_EQ(pakta->image->width, 200);
        EXPECT_EQ(pakta->image->height, 225);
        EXPECT_TRUE(
            pakta->image->url.starts_with("https://lh4.googleusercontent.com/5h_AEyhSOhZc"));
        // The size at the end of the address agrees with the width of 200 checked above.
        EXPECT_TRUE(pakta->image->url.ends_with("=w200"));
    }
}

TEST(GoogleFormSamplesTest, ReceiptCaptchaRefuses) { // sample 08
    SHARED_SAMPLE(page, "sample-08.html");
    // Called directly, since parse_ok would count the expected refusal as a failure.
    auto r = parse_google_form(page, PAGE_URL);
    // Fatal, because the message is only worth comparing once the parse has been refused.
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), "Google Form ini dilindungi CAPTCHA (reCAPTCHA) yang tidak dapat "
                           "diselesaikan tanpa browser.");
}

TEST(GoogleFormSamplesTest, TitleFromRootAndLongDropdown) { // sample 09
    SHARED_SAMPLE(page, "sample-09.html");
    auto m = parse_ok(page);
    EXPECT_EQ(m.title, "Sumate");
    // A form without a description gives an empty string, not a missing value.
    EXPECT_EQ(m.description, "");
    // The query at the end of the page's address is kept, so the action address need not end in
    // formResponse.
    EXPECT_EQ(m.action_url, "https://docs.google.com/forms/d/e/"
                            "1FAIpQLSdl4p_Zm8LYlv8MkA7T5KVqKmXMFS2seB-pFT6cyl21GkUuUQ/"
                            "formResponse?embedded=true");
    ASSERT_EQ(m.items.size(), 6u);
    EXPECT_EQ(m.items[3].title, "Teléfono");
    EXPECT_TRUE(is_kind<Dropdown>(m.items[5].kind));
    // The long list has to arrive whole, with no option cut off or dropped.
    EXPECT_EQ(m.items[5].options.size(), 133u);
    EXPECT_TRUE(m.items[5].required);
    // Checked beside the required item 5, so a parser that set the same flag on each item would
    // fail.
    EXPECT_FALSE(m.items[2].required);
}

} // namespace
} // namespace tavrosel::gform
