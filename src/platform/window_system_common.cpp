#include <utility>

#include "platform/environment.h"
#include "platform/window_system.h"

namespace tavrosel::platform {

namespace {

constexpr const char* COMPOSE_FILE_VARIABLE = "XCOMPOSEFILE";

} // namespace

TextInputSetup::~TextInputSetup() {
    if (skipped_) {
        set_env_var(COMPOSE_FILE_VARIABLE, previous_);
    }
}

TextInputSetup::TextInputSetup(TextInputSetup&& other) noexcept
    : skipped_(std::exchange(other.skipped_, false)), previous_(std::move(other.previous_)) {}

bool compose_table_needed(const std::optional<std::string>& xmodifiers,
                          const std::optional<std::string>& xcomposefile,
                          std::optional<bool> keymap_has_compose_keys) {
    if (xmodifiers && !xmodifiers->empty()) {
        return true; // an input method of the user's (ibus, fcitx) or an explicit local one
    }
    if (xcomposefile) {
        return true; // a table of the user's own, even for keys this map does not have now
    }
    return keymap_has_compose_keys.value_or(true);
}

} // namespace tavrosel::platform
