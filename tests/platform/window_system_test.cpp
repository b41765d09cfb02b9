#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/window_system.h"
#include "testing/scoped_env.h"

namespace tavrosel::platform {
namespace {

using tavrosel::testing::ScopedEnv;

TEST(WindowSystemTest, ComposeTableStaysForInputMethodsUserTablesAndComposeKeys) {
    struct Case {
        const char* name;
        std::optional<std::string> xmodifiers;
        std::optional<std::string> xcomposefile;
        std::optional<bool> keymap_has_compose_keys;
        bool needed;
    };
    const Case cases[] = {
        {"plain keyboard", std::nullopt, std::nullopt, false, false},
        {"empty XMODIFIERS counts as unset", "", std::nullopt, false, false},
        {"dead keys or a Compose key", std::nullopt, std::nullopt, true, true},
        {"keyboard map unreadable", std::nullopt, std::nullopt, std::nullopt, true},
        {"an input method", "@im=ibus", std::nullopt, false, true},
        {"a compose file of the user's", std::nullopt, "/home/siswa/.XCompose", false, true},
        {"an empty XCOMPOSEFILE is still the user's", std::nullopt, "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compose_table_needed(c.xmodifiers, c.xcomposefile, c.keymap_has_compose_keys),
                  c.needed);
    }
}

TEST(WindowSystemTest, TextInputSetupLeavesTheUsersEnvironmentAlone) {
    // An input method of the user's: the table stays, whatever the keyboard map says, and the
    // environment is the same during and after the setup.
    ScopedEnv env;
    env.set("XMODIFIERS", "@im=fcitx").set("XCOMPOSEFILE", std::nullopt);
    {
        const TextInputSetup setup = prepare_text_input();
        EXPECT_FALSE(setup.compose_skipped());
        EXPECT_EQ(env_var("XCOMPOSEFILE"), std::nullopt);
    }
    EXPECT_EQ(env_var("XCOMPOSEFILE"), std::nullopt);
}

} // namespace
} // namespace tavrosel::platform
