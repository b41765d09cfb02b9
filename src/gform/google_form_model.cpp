/*
 * Gives each item kind a fixed text name, with the label added for an unsupported one.
 */
#include "gform/google_form_model.h"

namespace tavrosel::gform {

std::string kind_name(const GoogleFormItemKind& kind) {
    struct Namer {
        std::string operator()(const ShortAnswer&) const { return "ShortAnswer"; }
        std::string operator()(const Paragraph&) const { return "Paragraph"; }
        std::string operator()(const MultipleChoice&) const { return "MultipleChoice"; }
        std::string operator()(const Dropdown&) const { return "Dropdown"; }
        std::string operator()(const Checkboxes&) const { return "Checkboxes"; }
        std::string operator()(const LinearScale&) const { return "LinearScale"; }
        std::string operator()(const Unsupported& u) const {
            return "Unsupported(" + u.label + ")";
        }
    };
    // The visitor needs an overload for each alternative of the variant, so a kind added without a
    // name here fails to compile.
    return std::visit(Namer{}, kind);
}

} // namespace tavrosel::gform
