#pragma once

// A public Google Form as the client serves it: what the parser reads out of the form page and
// what the player draws and the submission posts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavrosel::gform {

// ---- item kinds ----

struct ShortAnswer {
    bool operator==(const ShortAnswer&) const = default;
};
struct Paragraph {
    bool operator==(const Paragraph&) const = default;
};
struct MultipleChoice {
    bool operator==(const MultipleChoice&) const = default;
};
struct Dropdown {
    bool operator==(const Dropdown&) const = default;
};
struct Checkboxes {
    bool operator==(const Checkboxes&) const = default;
};
struct LinearScale {
    bool operator==(const LinearScale&) const = default;
};
// A kind the client cannot answer without a browser; `label` is "Unggah File" or "Tipe #{n}".
struct Unsupported {
    std::string label;
    bool operator==(const Unsupported&) const = default;
};

using GoogleFormItemKind = std::variant<ShortAnswer, Paragraph, MultipleChoice, Dropdown,
                                        Checkboxes, LinearScale, Unsupported>;

template <typename Kind> [[nodiscard]] bool is_kind(const GoogleFormItemKind& kind) {
    return std::holds_alternative<Kind>(kind);
}

// "ShortAnswer", ..., "Unsupported(Tipe #9)": for diagnostics and test output.
[[nodiscard]] std::string kind_name(const GoogleFormItemKind& kind);

// ---- model ----

struct GoogleFormSection {
    std::string title;
    std::string description;
    std::uint32_t number = 0; // 0 for the form's own head, then 1, 2, ... in page order
};

// A picture of the form: where the page shows it and the size the form gives it.
struct GoogleFormImage {
    std::string url;
    int width = 0; // as the form lays it out; 0 when the form names none
    int height = 0;
    bool operator==(const GoogleFormImage&) const = default;
};

struct GoogleFormItem {
    std::string entry_name;   // "entry.{id}" or "emailAddress"
    std::string title;        // the question text shown
    std::string description;  // help text, may be empty
    std::string grid_heading; // the grid's question text on a grid's first row, else empty
    std::vector<std::string> options;
    GoogleFormItemKind kind;
    std::uint32_t section = 0; // the `number` of its section
    bool required = false;
    // MultipleChoice and Checkboxes: the form also offers "Other" with a text field of its own
    // (not among `options`; answered with OTHER_OPTION and the text, see google_form_submission.h).
    bool has_other = false;
    // LinearScale: the texts the teacher put at the two ends of the scale (either may be empty).
    std::string low_label;
    std::string high_label;
    std::optional<GoogleFormImage> image; // a picture added to the question
};

// An image item: not answerable, shown in its place among the items.
struct GoogleFormPicture {
    std::string title; // the caption above it, may be empty
    std::string description;
    GoogleFormImage image;
    std::uint32_t section = 0;
    std::size_t before_item = 0; // index of the item it stands before (items.size(): after all)
};

// Immutable once built.
struct GoogleFormModel {
    std::string form_url;   // the page address after all redirects
    std::string action_url; // where responses are posted
    std::string title;
    std::string description;
    std::optional<std::string> fbzx;         // the page's hidden fbzx value
    std::vector<GoogleFormSection> sections; // at least one
    std::vector<GoogleFormItem> items;       // at least one, page order
    std::vector<std::string> warnings;       // one sentence per item that cannot be answered
    std::vector<GoogleFormPicture> pictures; // image items, page order
};

} // namespace tavrosel::gform
