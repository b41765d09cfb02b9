/*
 * Turns a form page's text into a model by position: the definition is nested JSON arrays, and
 * chained at() lookups give null when a level is absent. parse_google_form first looks for reasons
 * to refuse the page, then takes the response address and fbzx from the HTML, and only then cuts
 * out and parses the array. A Builder walks the item list in order; its running section number and
 * item count are stamped on what it adds, so the order of the walk matters. In the comments M is
 * the metadata at root[1], X an item, E its entry and O an option.
 */
#include "gform/google_form_parser.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "common/json_scan.h"
#include "common/strict_json.h"
#include "common/text.h"
#include "gform/google_form_pictures.h"

namespace tavrosel::gform {

namespace {

using json::Json;

// ---- messages ----

constexpr const char* SIGN_IN_REQUIRED =
    "Google Form ini mewajibkan Login Akun Google (pembatasan 1 respons / kumpul email). Klien "
    "Zero-WebView (Windows Zembra) tidak menyediakan browser login Google — gunakan portal CBT "
    "Internal (/cbt) atau nonaktifkan wajib login Google pada Form.";
constexpr const char* FORM_CLOSED =
    "Google Form ini sudah ditutup dan tidak lagi menerima tanggapan.";
constexpr const char* CAPTCHA_PROTECTED = "Google Form ini dilindungi CAPTCHA (reCAPTCHA) yang "
                                          "tidak dapat diselesaikan tanpa browser.";
constexpr const char* NO_DEFINITION =
    "Data struktur Google Form (FB_PUBLIC_LOAD_DATA_) tidak ditemukan. Kemungkinan formulir "
    "memerlukan login atau formatnya tidak didukung.";
constexpr const char* BAD_ASSIGNMENT = "Format FB_PUBLIC_LOAD_DATA_ tidak valid.";
constexpr const char* NO_ARRAY = "Gagal memotong array JSON FB_PUBLIC_LOAD_DATA_.";
constexpr const char* NO_METADATA = "Payload Google Form tidak memiliki blok metadata.";
constexpr const char* NO_ITEMS =
    "Tidak ada butir pertanyaan yang dapat di-parse dari Google Form ini.";

constexpr const char* EMAIL_ITEM_TITLE = "Alamat Email Peserta";
constexpr const char* EMAIL_ENTRY_NAME = "emailAddress";
constexpr const char* FILE_UPLOAD_LABEL = "Unggah File";

// Type codes at X[3] of an item of the form definition.
constexpr std::uint64_t CODE_SHORT = 0;
constexpr std::uint64_t CODE_PARAGRAPH = 1;
constexpr std::uint64_t CODE_CHOICE = 2;
constexpr std::uint64_t CODE_DROPDOWN = 3;
constexpr std::uint64_t CODE_CHECKBOXES = 4;
constexpr std::uint64_t CODE_SCALE = 5;
constexpr std::uint64_t CODE_TITLE = 6;
constexpr std::uint64_t CODE_GRID = 7;
constexpr std::uint64_t CODE_SECTION = 8;
constexpr std::uint64_t CODE_IMAGE = 11;
constexpr std::uint64_t CODE_VIDEO = 12;
constexpr std::uint64_t CODE_FILE_UPLOAD = 13;
// A rating (stars, hearts, thumbs): one value of a range, posted like a linear scale's.
constexpr std::uint64_t CODE_RATING = 18;

// ---- positional reading of the definition ----

const Json* at(const Json* a, size_t i) {
    // Null, a non-array and an index past the end all give null, so calls can be nested:
    // at(at(row, 3), 0) needs no check in between.
    if (a == nullptr || !a->is_array() || i >= a->size()) {
        return nullptr;
    }
    return &(*a)[i];
}

bool is_array_with(const Json* a, size_t min_size) {
    return a != nullptr && a->is_array() && a->size() >= min_size;
}

std::optional<std::string_view> string_at(const Json* a, size_t i) {
    const Json* v = at(a, i);
    if (v == nullptr || !v->is_string()) {
        return std::nullopt;
    }
    // The view points into the Json value's own string, so it must not outlive the parsed tree.
    return std::string_view(v->get_ref<const std::string&>());
}

// A missing or non-text element and a blank string both come back empty; callers that must tell
// them apart use string_at.
std::string trimmed_string_at(const Json* a, size_t i) {
    auto s = string_at(a, i);
    return s ? text::trim(*s) : std::string();
}

std::optional<std::uint64_t> as_non_negative(const Json* v) {
    if (v == nullptr) {
        return std::nullopt;
    }
    // The JSON library stores a parsed integer without a minus sign as unsigned, the usual case
    // here. The signed branch covers values stored as signed, and a fraction such as 5.0 is not
    // accepted.
    if (v->is_number_unsigned()) {
        return v->get<std::uint64_t>();
    }
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(v->get<std::int64_t>());
    }
    return std::nullopt;
}

bool is_integer(const Json* v, std::int64_t expected) {
    if (v == nullptr || !v->is_number_integer()) {
        return false;
    }
    // An unsigned value is compared as unsigned, because reading one above the int64 range as
    // signed could turn it negative and match a negative `expected`.
    if (v->is_number_unsigned()) {
        return expected >= 0 && v->get<std::uint64_t>() == static_cast<std::uint64_t>(expected);
    }
    return v->get<std::int64_t>() == expected;
}

// Text options in order; non-text and empty ones (the free-text "other" choice) are left out.
std::vector<std::string> option_list(const Json* a) {
    std::vector<std::string> out;
    if (a == nullptr || !a->is_array()) {
        return out;
    }
    for (const Json& o : *a) {
        // The text is O[0]. An option that is not an array gives an empty string and is dropped
        // like a blank one.
        std::string s = trimmed_string_at(&o, 0);
        if (!s.empty()) {
            out.push_back(std::move(s));
        }
    }
    return out;
}

// Whether an option list holds Google's "Other" choice: an option whose O[4] is 1 (its text is
// empty; the respondent types it).
bool offers_other(const Json* a) {
    if (a == nullptr || !a->is_array()) {
        return false;
    }
    return std::any_of(a->begin(), a->end(),
                       [](const Json& o) { return is_integer(at(&o, 4), 1); });
}

// ---- page scraps ----

bool is_attribute_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':' || c == '.';
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // Stepping over the inserted text keeps it from being scanned again: "&amp;amp;" becomes
        // "&amp;", decoded once. `from` must not be empty.
        pos += to.size();
    }
    return s;
}

// The value of the first `action` attribute. Google's pages carry many `jsaction="..."`
// attributes before the form element, so an occurrence that is the tail of a longer attribute
// name does not count.
std::optional<std::string> page_action(std::string_view page) {
    constexpr std::string_view MARK = "action=\"";
    size_t pos = 0;
    while ((pos = page.find(MARK, pos)) != std::string_view::npos) {
        // In `jsaction="` the match starts at "action" and the character before it is "s", so the
        // search moves on. A space or the start of the page before it lets the match count.
        if (pos > 0 && is_attribute_name_char(page[pos - 1])) {
            pos += MARK.size();
            continue;
        }
        const size_t start = pos + MARK.size();
        const size_t end = page.find('"', start);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        return replace_all(std::string(page.substr(start, end - start)), "&amp;", "&");
    }
    return std::nullopt;
}

std::optional<std::string> page_fbzx(std::string_view page) {
    constexpr std::string_view NAME = "name=\"fbzx\"";
    constexpr std::string_view VALUE = "value=\"";
    // The window limits how far past the name the value attribute may begin, so that a later
    // input's value is less likely to be taken. Only the start has to lie inside it: the closing
    // quote is searched in the whole page, so a long value is not cut.
    constexpr size_t WINDOW = 240;
    const size_t pos = page.find(NAME);
    if (pos == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view window = page.substr(pos, WINDOW);
    const size_t v = window.find(VALUE);
    if (v == std::string_view::npos) {
        return std::nullopt;
    }
    // `v` counts from the window's start, so `pos` is added to get back to a page offset.
    const size_t start = pos + v + VALUE.size();
    const size_t end = page.find('"', start);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(page.substr(start, end - start));
}

// Newer pages collect the respondent's e-mail without any emailAddress input; the definition
// says so in M[10]: [6] = 3 (collected, typed by the respondent) or, in an older layout, [4] = 1.
// [6] = 2 (verified address) needs a Google sign-in, which the page test refuses earlier.
bool definition_collects_email(const Json* metadata) {
    const Json* settings = at(metadata, 10);
    return is_integer(at(settings, 6), 3) || is_integer(at(settings, 4), 1);
}

// ---- items ----

struct Builder {
    // Filled in page order; `section` is the number of the section now open, and 0 is the form's
    // own head.
    GoogleFormModel model;
    std::uint32_t section = 0;
    // A view of the caller's text, valid only while parse_google_form runs; the addresses taken
    // from it are copied into the model.
    std::string_view page; // where the pictures' addresses are

    void add_section(const std::string& title, std::string description) {
        ++section;
        GoogleFormSection s;
        // The head counts as the first part, so the first untitled section, number 1, is shown as
        // "Bagian 2".
        s.title = title.empty() ? "Bagian " + std::to_string(section + 1) : title;
        s.description = std::move(description);
        s.number = section;
        model.sections.push_back(std::move(s));
    }

    // Makes one item per row, since each row has an entry id of its own and is answered
    // separately. `rows` must be an array, which add_definition_item checks.
    void add_grid(const Json& rows, const std::string& title, const std::string& description) {
        std::string grid_text = title;
        if (!title.empty() && !description.empty()) {
            grid_text += "\n";
        }
        grid_text += description;
        const size_t n = rows.size();
        for (size_t i = 0; i < n; ++i) {
            const Json* row = &rows[i];
            auto id = as_non_negative(at(row, 0));
            if (!id) {
                continue;
            }
            GoogleFormItem item;
            item.entry_name = "entry." + std::to_string(*id);
            item.required = is_integer(at(row, 2), 1);
            item.options = option_list(at(row, 1));
            const std::string label = trimmed_string_at(at(row, 3), 0);
            const Json* ticks = at(row, 11);
            // The marker for several answers per row is row[11][0] equal to 1. A shorter row, or
            // one without the marker, is a single choice.
            const bool several =
                is_array_with(row, 12) && is_array_with(ticks, 1) && is_integer(at(ticks, 0), 1);
            if (several) {
                item.kind = Checkboxes{};
            } else {
                item.kind = MultipleChoice{};
            }
            // Counts by position in the grid, so a row skipped for lack of an id leaves a gap in
            // the numbers. The second of four rows reads "[Pernyataan 2/4] label", or "Pernyataan
            // 2/4" without a label.
            const std::string counter = std::to_string(i + 1) + "/" + std::to_string(n);
            item.title = label.empty() ? "Pernyataan " : "[Pernyataan ";
            item.title += counter;
            if (!label.empty()) {
                item.title += "] ";
                item.title += label;
            }
            // The heading goes on the first row alone, so the grid's question text is not repeated
            // on the others.
            if (i == 0) {
                item.grid_heading = grid_text;
            }
            item.section = section;
            model.items.push_back(std::move(item));
        }
    }

    void add_item(const Json& x, const Json* code_value, std::optional<std::uint64_t> code,
                  const std::string& title, std::string description) {
        // Only the first entry of X[4] is read here; grids, which have one entry per row, go
        // through add_grid.
        const Json* entry = at(&x[4], 0);
        auto id = as_non_negative(at(entry, 0));
        // Without an id there is no field name to post an answer under, so the item is left out.
        if (!id) {
            return;
        }
        GoogleFormItem item;
        item.entry_name = "entry." + std::to_string(*id);
        item.required = is_integer(at(entry, 2), 1);
        item.options = option_list(at(entry, 1));
        // UINT64_MAX matches no case, so a missing or non-numeric code reaches the default branch
        // along with the unknown numbers.
        switch (code.value_or(UINT64_MAX)) {
        case CODE_SHORT:
            item.kind = ShortAnswer{};
            break;
        case CODE_PARAGRAPH:
            item.kind = Paragraph{};
            break;
        case CODE_CHOICE:
            item.kind = MultipleChoice{};
            // option_list drops the "Other" choice because its text is empty, so its presence is
            // read separately from the same list.
            item.has_other = offers_other(at(entry, 1));
            break;
        case CODE_DROPDOWN:
            item.kind = Dropdown{};
            break;
        case CODE_CHECKBOXES:
            item.kind = Checkboxes{};
            item.has_other = offers_other(at(entry, 1));
            break;
        case CODE_SCALE:
        case CODE_RATING:
            // The end labels sit in E[3] as [low, high].
            item.kind = LinearScale{};
            item.low_label = trimmed_string_at(at(entry, 3), 0);
            item.high_label = trimmed_string_at(at(entry, 3), 1);
            // A scale whose definition lists no usable values falls back to 1 to 5, so there is
            // something to choose.
            if (item.options.empty()) {
                item.options = {"1", "2", "3", "4", "5"};
            }
            break;
        case CODE_FILE_UPLOAD:
            // The item stays in the list as unsupported, so the question still appears in its
            // place, and the warning says why it cannot be answered.
            item.kind = Unsupported{FILE_UPLOAD_LABEL};
            model.warnings.push_back("Pertanyaan '" + title +
                                     "' bertipe Unggah File (membutuhkan login Google, tidak "
                                     "didukung mode Zero-WebView).");
            break;
        default: {
            // A code that is not a number at all is named as it stands, so the warning still
            // tells the technician what the page held.
            const std::string n =
                code ? std::to_string(*code)
                     : (code_value != nullptr ? json::dump_compact(*code_value) : "?");
            item.kind = Unsupported{"Tipe #" + n};
            model.warnings.push_back("Pertanyaan '" + title + "' menggunakan tipe Google Form #" +
                                     n + " yang belum didukung penuh.");
            break;
        }
        }
        // The fallback number counts the items already in the model, the e-mail item and grid rows
        // included: after three items the next untitled one is "Pertanyaan 4".
        item.title = title.empty() ? "Pertanyaan " + std::to_string(model.items.size() + 1) : title;
        item.description = std::move(description);
        item.section = section;
        item.image = question_picture(x, page);
        model.items.push_back(std::move(item));
    }

    void add_picture(const Json& x, const std::string& title, std::string description) {
        // Without a usable address on the page there is nothing to show, so the picture is dropped
        // without a warning.
        if (auto image = image_item_picture(x, page)) {
            // items.size() is the index the next item will get, which puts the picture before it.
            // With three items so far it is 3, and if no item follows that means after all of
            // them.
            model.pictures.push_back(GoogleFormPicture{
                title, std::move(description), std::move(*image), section, model.items.size()});
        }
    }

    // Sorts one element of the list by its code. Images, titles, videos and sections are handled
    // before the test of X[4], because they need no answer entries; what is left must have them.
    void add_definition_item(const Json& x) {
        const std::string title = trimmed_string_at(&x, 1);
        std::string description = trimmed_string_at(&x, 2);
        const Json* code_value = at(&x, 3);
        const auto code = as_non_negative(code_value);
        // An optional without a value equals none of the codes, so an item with an unreadable code
        // passes these tests and ends in add_item as unsupported.
        if (code == CODE_IMAGE) {
            add_picture(x, title, std::move(description));
            return;
        }
        if (code == CODE_TITLE || code == CODE_VIDEO) {
            return;
        }
        if (code == CODE_SECTION) {
            add_section(title, std::move(description));
            return;
        }
        // The size test has to come first: indexing a const Json array past its end is undefined,
        // and x[4] is used directly from here on.
        if (!is_array_with(&x, 5) || !x[4].is_array()) {
            return;
        }
        if (code == CODE_GRID) {
            add_grid(x[4], title, description);
            return;
        }
        if (x[4].empty()) {
            return;
        }
        add_item(x, code_value, code, title, std::move(description));
    }
};

// nlohmann prefixes its messages with "[json.exception.parse_error.101] "; the rest is the
// description with line and column.
std::string reader_description(std::string what) {
    if (!what.empty() && what.front() == '[') {
        const auto close = what.find("] ");
        // A message without the closing "] " is kept whole.
        if (close != std::string::npos) {
            what.erase(0, close + 2);
        }
    }
    return what;
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

} // namespace

std::string derive_action_url(std::string_view final_url) {
    // Without a "?" find gives npos, and substr then keeps the whole address.
    std::string base(final_url.substr(0, final_url.find('?')));
    constexpr std::string_view VIEW = "/viewform";
    constexpr std::string_view RESPONSE = "/formResponse";
    // For example ".../e/ID/viewform?usp=x" becomes ".../e/ID/formResponse".
    if (base.ends_with(VIEW)) {
        return replace_all(std::move(base), VIEW, RESPONSE);
    }
    if (base.ends_with(RESPONSE)) {
        return base;
    }
    // Trailing slashes go first, so ".../e/ID/" does not end up with a double slash.
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base + std::string(RESPONSE);
}

Result<GoogleFormModel> parse_google_form(std::string_view page, std::string_view final_url) {
    // The lower-cased copies serve the refusal tests only. Addresses, fbzx and the definition are
    // read from the original text, where case matters.
    const std::string lower_url = text::ascii_lower(final_url);
    const std::string lower_page = text::ascii_lower(page);

    // The tests run from sign-in to closed to CAPTCHA, and the first hit decides the message. In
    // the page text the host counts only together with "/servicelogin", so a plain mention of it
    // does not refuse the form.
    if (contains(lower_url, GOOGLE_SIGN_IN_HOST) ||
        contains(lower_page, std::string(GOOGLE_SIGN_IN_HOST) + "/servicelogin")) {
        return Error{SIGN_IN_REQUIRED};
    }
    if (contains(lower_url, "closedform") ||
        contains(lower_page, "tidak lagi menerima tanggapan") ||
        contains(lower_page, "no longer accepting responses")) {
        return Error{FORM_CLOSED};
    }
    if (contains(lower_page, "g-recaptcha") || contains(lower_page, "recaptcha/api")) {
        return Error{CAPTCHA_PROTECTED};
    }

    Builder b;
    b.page = page;
    b.model.form_url = std::string(final_url);
    auto action = page_action(page);
    // The first action on the page may belong to something else, so it is used only when it
    // contains "formResponse"; otherwise the address is derived from the page's own.
    b.model.action_url = (action && contains(*action, "formResponse"))
                             ? std::move(*action)
                             : derive_action_url(final_url);
    b.model.fbzx = page_fbzx(page);

    const size_t marker = page.find("FB_PUBLIC_LOAD_DATA_");
    if (marker == std::string_view::npos) {
        return Error{NO_DEFINITION};
    }
    // The array is looked for after the first "=" that follows the marker, as in
    // `FB_PUBLIC_LOAD_DATA_ = [...]`.
    const size_t equals = page.find('=', marker);
    if (equals == std::string_view::npos) {
        return Error{BAD_ASSIGNMENT};
    }
    auto array_text = json::extract_json_array(page.substr(equals + 1));
    if (!array_text) {
        return Error{NO_ARRAY};
    }
    // Read by position only, so the strict reader's per-value positions are not needed; the
    // plain reader is what keeps a 2 MB page fast.
    if (auto too_deep = json::nesting_too_deep(*array_text)) {
        // The depth test comes before the parse, so text nested too deeply never reaches
        // Json::parse.
        return Error{"Gagal mem-parse JSON Google Form: " + *too_deep};
    }
    Json root;
    try {
        // Json::parse throws on malformed text; the catch turns that into an ordinary error result
        // for the caller.
        root = Json::parse(array_text->begin(), array_text->end());
    } catch (const Json::exception& ex) {
        return Error{"Gagal mem-parse JSON Google Form: " + reader_description(ex.what())};
    }
    // root[1] is used directly below, so at least two elements are required. It need not be an
    // array itself: the lookups on it then find nothing.
    if (!is_array_with(&root, 2)) {
        return Error{NO_METADATA};
    }
    const Json* m = &root[1];

    std::string title;
    // The title comes from M[8], then from root[3], and last from a fixed name.
    if (auto t = string_at(m, 8); t && is_array_with(m, 9)) {
        title = text::trim(*t);
    } else if (auto t3 = string_at(&root, 3)) {
        title = text::trim(*t3);
    } else {
        title = "Google Form";
    }
    b.model.title = std::move(title);
    b.model.description = trimmed_string_at(m, 0);
    // Has to precede the walk over the items: with the head at index 0, each section's number is
    // also its index in `sections`.
    b.model.sections.push_back(GoogleFormSection{b.model.title, b.model.description, 0});

    // Either sign is enough, the input on the page or the setting in the definition. The item is
    // added before the walk, so it is the first question and belongs to the head.
    if (contains(page, "name=\"emailAddress\"") || definition_collects_email(m)) {
        GoogleFormItem email;
        email.entry_name = EMAIL_ENTRY_NAME;
        email.title = EMAIL_ITEM_TITLE;
        email.kind = ShortAnswer{};
        email.section = 0;
        email.required = true;
        b.model.items.push_back(std::move(email));
    }

    if (const Json* list = at(m, 1); list != nullptr && list->is_array()) {
        for (const Json& x : *list) {
            b.add_definition_item(x);
        }
    }
    // Unsupported items count too, so a form made only of those still gives a model with warnings.
    // Sections and pictures alone do not.
    if (b.model.items.empty()) {
        return Error{NO_ITEMS};
    }
    // `b.model` is a member, not a local variable, so without the move it would be copied.
    return std::move(b.model);
}

} // namespace tavrosel::gform
