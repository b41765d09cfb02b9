/*
 * Checks how a form model and a map of answers become the ordered name/value list that is posted,
 * how that list is encoded as a body, and how the reply page is read as success or refusal. Small
 * helpers build the models in memory, and the tests share no state. The submission tests compare
 * the exact list, the encoded body or the exact refusal text, so a change of order or wording
 * fails them. Encoding and reply reading also have tables of their own, whose rows run under a
 * trace that names the failing one.
 */
#include <gtest/gtest.h>

#include "common/url.h"
#include "gform/google_form_submission.h"

namespace tavrosel::gform {
namespace {

using json::Json;

// `entry` is the name the answer is looked up and posted under, `title` the text a refusal quotes.
// `section` is a zero-based index that is not checked here, so the caller must give the model
// enough sections. `has_other` keeps its default; wrap the call in with_other to set it.
GoogleFormItem item(const char* entry, const char* title, GoogleFormItemKind kind,
                    bool required = false, std::uint32_t section = 0) {
    GoogleFormItem i;
    i.entry_name = entry;
    i.title = title;
    i.kind = std::move(kind);
    i.required = required;
    i.section = section;
    return i;
}

// By default the model carries an fbzx value, which ends up as the last posted pair. A test that
// compares the whole list must expect it or pass std::nullopt.
GoogleFormModel model_with(std::vector<GoogleFormItem> items, size_t sections = 1,
                           std::optional<std::string> fbzx = "-555") {
    GoogleFormModel m;
    m.title = "Ujian";
    m.action_url = "https://docs.google.com/forms/d/e/X/formResponse";
    for (size_t i = 0; i < sections; ++i) {
        // Sections are numbered from 0, so three of them get 0, 1 and 2. Braces reject a narrowing
        // conversion, hence the cast from size_t.
        m.sections.push_back({"Bagian", "", static_cast<std::uint32_t>(i)});
    }
    m.items = std::move(items);
    m.fbzx = std::move(fbzx);
    return m;
}

TEST(GoogleFormSubmissionTest, TwoSectionsShortAnswerBody) {
    // The only item sits in the second section and the first has none, yet pageHistory must still
    // list both.
    auto m = model_with({item("entry.1001", "Nama", ShortAnswer{}, true, 1)}, 2, "-8123");
    auto fields = build_google_form_submission(m, {{"entry.1001", Json("  Budi \n")}});
    ASSERT_TRUE(fields.ok()) << fields.message();
    // The hidden fields follow the answers in a fixed order with fbzx last. The comma of "0,1" is
    // escaped to %2C, while the minus signs stay as they are.
    EXPECT_EQ(encode_form_body(*fields), "entry.1001=Budi&fvv=1&pageHistory=0%2C1&"
                                         "submissionTimestamp=-1&fbzx=-8123");
}

TEST(GoogleFormSubmissionTest, FieldsInItemOrderWithCheckboxesRepeated) {
    // None of the items whose answers are dropped is required; otherwise the build would refuse
    // instead of leaving them out.
    auto m = model_with(
        {
            item("emailAddress", "Alamat Email Peserta", ShortAnswer{}, true),
            item("entry.1", "Hobi", Checkboxes{}),
            item("entry.2", "Kota", Dropdown{}),
            item("entry.3", "Cerita", Paragraph{}),
            item("entry.4", "Berkas", Unsupported{"Unggah File"}),
            item("entry.5", "Skala", LinearScale{}),
        },
        3, std::nullopt);
    // Ticks are filtered one by one: of "Main", " ", 7 and " Baca " the blank and the number go,
    // and the last is trimmed, which leaves two pairs.
    GoogleFormAnswers answers{
        {"emailAddress", Json(" siswa@sekolah.sch.id ")},
        {"entry.1", Json::array({"Main", " ", 7, " Baca "})},
        {"entry.2", Json("   ")},    // blank: left out
        {"entry.3", Json(42)},       // wrong type: unanswered
        {"entry.4", Json("berkas")}, // unsupported: never posted
        {"entry.5", Json("4")},
    };
    auto fields = build_google_form_submission(m, answers);
    ASSERT_TRUE(fields.ok()) << fields.message();
    // The name entry.1 appears twice, so the fields have to be a list of pairs; a map with unique
    // keys would lose a tick.
    const GoogleFormFields expected{
        {"emailAddress", "siswa@sekolah.sch.id"},
        {"entry.1", "Main"},
        {"entry.1", "Baca"},
        {"entry.5", "4"},
        {"fvv", "1"},
        {"pageHistory", "0,1,2"},
        {"submissionTimestamp", "-1"},
    };
    EXPECT_EQ(*fields, expected);
}

// Takes and returns a copy so that it can wrap item() inside a table row.
GoogleFormItem with_other(GoogleFormItem i) {
    i.has_other = true;
    return i;
}

// "Other" posts the choice __other_option__ and its trimmed text; without its text it is not
// chosen (Google would refuse it), and only an item that offers it posts it.
TEST(GoogleFormSubmissionTest, OtherChoice) {
    // Empty `pairs` without a refusal means that just the hidden fields are posted; with a refusal
    // `pairs` is not looked at.
    struct Case {
        const char* name;
        GoogleFormItem item;
        GoogleFormAnswers answers;
        GoogleFormFields pairs; // the answer pairs, before the hidden fields
        const char* refusal = nullptr;
    };
    // The Other text is answered and posted under this one name, apart from the choice itself.
    const std::string other_1 = other_response_name("entry.1");
    // Other text of the wrong JSON type counts as no text: the last row gives 42 and is refused
    // like a blank one.
    const Case cases[] = {
        {"single choice",
         with_other(item("entry.1", "Pilih", MultipleChoice{}, true)),
         {{"entry.1", Json(OTHER_OPTION)}, {other_1, Json("  Bahasa Bali ")}},
         {{"entry.1", OTHER_OPTION}, {other_1, "Bahasa Bali"}}},
        {"checkboxes keep the tick order, the text after the ticks",
         with_other(item("entry.1", "Centang", Checkboxes{})),
         {{"entry.1", Json::array({"B", OTHER_OPTION, "A"})}, {other_1, Json("Lain")}},
         {{"entry.1", "B"}, {"entry.1", OTHER_OPTION}, {"entry.1", "A"}, {other_1, "Lain"}}},
        {"ticked Other without text is dropped, the other ticks stay",
         with_other(item("entry.1", "Centang", Checkboxes{})),
         {{"entry.1", Json::array({OTHER_OPTION, "A"})}, {other_1, Json("  ")}},
         {{"entry.1", "A"}}},
        {"text typed but another option chosen",
         with_other(item("entry.1", "Pilih", MultipleChoice{})),
         {{"entry.1", Json("A")}, {other_1, Json("Lain")}},
         {{"entry.1", "A"}}},
        {"an item without Other never posts it",
         item("entry.1", "Pilih", MultipleChoice{}),
         {{"entry.1", Json(OTHER_OPTION)}, {other_1, Json("Lain")}},
         {}},
        {"required Other without text is unanswered",
         with_other(item("entry.1", "Pilih", MultipleChoice{}, true)),
         {{"entry.1", Json(OTHER_OPTION)}},
         {},
         "Pertanyaan wajib belum diisi: Pilih"},
        {"required checkboxes with only an empty Other",
         with_other(item("entry.1", "Centang", Checkboxes{}, true)),
         {{"entry.1", Json::array({OTHER_OPTION})}, {other_1, Json(42)}},
         {},
         "Pertanyaan wajib belum diisi: Centang"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fields =
            build_google_form_submission(model_with({c.item}, 1, std::nullopt), c.answers);
        // A refused result holds no list, so the row ends here, before the result is dereferenced
        // below.
        if (c.refusal != nullptr) {
            ASSERT_FALSE(fields.ok());
            EXPECT_EQ(fields.message(), c.refusal);
            continue;
        }
        ASSERT_TRUE(fields.ok()) << fields.message();
        // The row is const, so the hidden fields are appended to a copy.
        GoogleFormFields expected = c.pairs;
        expected.insert(expected.end(),
                        {{"fvv", "1"}, {"pageHistory", "0"}, {"submissionTimestamp", "-1"}});
        EXPECT_EQ(*fields, expected);
    }
}

TEST(GoogleFormSubmissionTest, FbzxOnlyWhenPresentAndNotEmpty) {
    for (const std::optional<std::string>& fbzx :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        // A form without items or answers is still accepted and posts its three hidden fields.
        auto fields = build_google_form_submission(model_with({}, 1, fbzx), {});
        ASSERT_TRUE(fields.ok());
        EXPECT_EQ(encode_form_body(*fields), "fvv=1&pageHistory=0&submissionTimestamp=-1");
    }
}

TEST(GoogleFormSubmissionTest, Refusals) {
    struct Case {
        const char* name;
        std::vector<GoogleFormItem> items;
        GoogleFormAnswers answers;
        const char* message;
    };
    // The second row leaves Nama unanswered too, but the message names just the unsupported item.
    // In the third, Hobi has only a blank tick and counts as missing, while Catatan is optional
    // and is not listed; the titles follow item order although the sections run 0, 2, 1.
    const Case cases[] = {
        {"required upload refuses even with the rest answered",
         {item("entry.1", "Nama", ShortAnswer{}, true),
          item("entry.2", "Lampiran", Unsupported{"Unggah File"}, true)},
         {{"entry.1", Json("Budi")}},
         "Pertanyaan wajib 'Lampiran' (Unggah File) tidak didukung oleh mode Zero-WebView."},
        {"unsupported refusal comes before the missing list",
         {item("entry.1", "Nama", ShortAnswer{}, true),
          item("entry.2", "Tanggal", Unsupported{"Tipe #9"}, true)},
         {},
         "Pertanyaan wajib 'Tanggal' (Tipe #9) tidak didukung oleh mode Zero-WebView."},
        {"two missing titles in item order, across sections",
         {item("entry.1", "Nama", ShortAnswer{}, true, 0),
          item("entry.2", "Hobi", Checkboxes{}, true, 2),
          item("entry.3", "Catatan", Paragraph{}, false, 1)},
         {{"entry.2", Json::array({"  "})}},
         "Pertanyaan wajib belum diisi: Nama, Hobi"},
        {"wrong JSON type counts as unanswered",
         {item("entry.1", "Pilih", MultipleChoice{}, true)},
         {{"entry.1", Json::array({"A"})}},
         "Pertanyaan wajib belum diisi: Pilih"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three sections, because the table uses section indexes up to 2.
        auto r = build_google_form_submission(model_with(c.items, 3), c.answers);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.message(), c.message);
    }
    // A non-required unsupported item is skipped.
    auto ok = build_google_form_submission(
        model_with({item("entry.9", "Lampiran", Unsupported{"Unggah File"}, false)}), {});
    // Only acceptance is checked here; that such an item posts nothing is covered by entry.4 in
    // the item order test.
    EXPECT_TRUE(ok.ok()) << ok.message();
}

TEST(GoogleFormSubmissionTest, FormEncoding) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A space becomes "+", so a real plus has to become %2B to stay distinct. Escaping works on
    // bytes: "é" is two bytes in UTF-8 and gives two escapes. A newline stays a single %0A, with
    // no carriage return added.
    const Case cases[] = {
        {"Az09*-._", "Az09*-._"}, {"a b", "a+b"},
        {"0,1", "0%2C1"},         {"a+b&c=d/e?f~g'h", "a%2Bb%26c%3Dd%2Fe%3Ff%7Eg%27h"},
        {"é", "%C3%A9"},          {"line\nbreak", "line%0Abreak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(url::form_encode(c.in), c.out);
    }
    // The encoder drops nothing: a repeated name is kept and an empty value still gives
    // "entry.1=". Leaving out blanks is the work of build_google_form_submission.
    EXPECT_EQ(encode_form_body({{"entry.1", "Ya & Tidak"}, {"entry.1", ""}}),
              "entry.1=Ya+%26+Tidak&entry.1=");
}

TEST(GoogleFormSubmissionTest, AnswerPageClassification) {
    constexpr const char* OK = "Jawaban Google Form berhasil dikirim dan dicatat!";
    struct Case {
        const char* name;
        long status;
        std::string body;
        std::optional<std::string> error; // none: success
    };
    const std::string validation =
        "Google Form menolak kiriman karena validasi isian gagal (periksa format "
        "email/angka/pertanyaan wajib).";
    // Rows that mix signals fix the precedence: confirmation text loses to status 500, to an item
    // error and to a captcha. Status 204 with a confirmation counts as success, while status 200
    // alone does not, as the unrecognised page shows.
    const Case cases[] = {
        {"Indonesian confirmation", 200, "<div>Tanggapan Anda telah dicatat.</div>", std::nullopt},
        {"English confirmation", 200, "<div>Your response has been recorded.</div>", std::nullopt},
        {"confirmation class", 204,
         "<div class=\"freebirdFormviewerViewResponseConfirmationMessage\">Terima kasih</div>",
         std::nullopt},
        {"link to another response", 200, "<a href=\"x/viewform\">Submit another response</a>",
         std::nullopt},
        {"confirmation with status 500", 500, "Your response has been recorded.",
         "Google Form menolak kiriman (HTTP 500). Periksa kembali isian wajib atau pembatasan "
         "formulir."},
        {"validation and confirmation together", 200,
         "Your response has been recorded.<div "
         "class=\"freebirdFormviewerViewItemsItemErrorMessage\">Wajib</div>",
         validation},
        {"form sent back", 200, "<script>var FB_PUBLIC_LOAD_DATA_ = [];</script>", validation},
        {"sign-in page", 200, "<a href=\"https://accounts.google.com/ServiceLogin\">x</a>",
         "Pengiriman ditolak karena Google Form mewajibkan login Google."},
        {"captcha page", 200, "<div class=\"g-recaptcha\"></div> your response has been recorded",
         "Pengiriman terhalang CAPTCHA Google."},
        {"unrecognised page", 200, "<html>Halo</html>",
         "Google Form menolak kiriman (HTTP 200). Periksa kembali isian wajib atau pembatasan "
         "formulir."},
        {"bad request", 400, "",
         "Google Form menolak kiriman (HTTP 400). Periksa kembali isian wajib atau pembatasan "
         "formulir."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = classify_google_form_response(c.status, c.body);
        // Both texts are compared whole, and the generic refusal has the status in it, so 200, 400
        // and 500 each expect their own message.
        if (c.error) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.message(), *c.error);
        } else {
            ASSERT_TRUE(r.ok()) << r.message();
            EXPECT_EQ(*r, OK);
        }
    }
}

} // namespace
} // namespace tavrosel::gform
