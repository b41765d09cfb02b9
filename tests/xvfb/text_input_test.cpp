// The text input setup against a real X server's keyboard map (the private Xvfb of this suite,
// whose map this test may change).

#include <optional>
#include <string>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/window_system.h"
#include "testing/scoped_env.h"
#include "x11_keymap.h"

namespace tavrosel::platform {
namespace {

using tavrosel::testing::ExtraKey;
using tavrosel::testing::ScopedEnv;

TEST(TextInputTest, PlainKeyboardSkipsTheComposeTableOnlyDuringTheSetup) {
    ScopedEnv env;
    // Both variables are cleared first, so a value inherited from the caller's environment cannot
    // decide the outcome.
    env.set("XMODIFIERS", std::nullopt).set("XCOMPOSEFILE", std::nullopt);
    {
        // The inner block ends the life of setup before the last check: the override of
        // XCOMPOSEFILE is expected to hold while the object lives and to be gone once it is
        // destroyed.
        const TextInputSetup setup = prepare_text_input();
        EXPECT_TRUE(setup.compose_skipped()) << "Xvfb's own map has no dead key";
        EXPECT_EQ(env_var("XCOMPOSEFILE"), std::optional<std::string>("/dev/null"));
    }
    EXPECT_EQ(env_var("XCOMPOSEFILE"), std::nullopt);
}

TEST(TextInputTest, DeadKeyOrComposeKeyKeepsTheComposeTable) {
    ScopedEnv env;
    env.set("XMODIFIERS", std::nullopt).set("XCOMPOSEFILE", std::nullopt);
    struct Case {
        const char* name;
        unsigned long keysym;
    };
    const Case cases[] = {
        {"dead_acute", XK_dead_acute},
        {"dead_diaeresis", XK_dead_diaeresis},
        {"Multi_key", XK_Multi_key},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before setup, so the map is already changed when prepare_text_input runs and is
        // restored after setup is gone; the next case then starts from the original map.
        const ExtraKey key(c.keysym);
        ASSERT_TRUE(key.ok());
        const TextInputSetup setup = prepare_text_input();
        EXPECT_FALSE(setup.compose_skipped());
        EXPECT_EQ(env_var("XCOMPOSEFILE"), std::nullopt);
    }
}

} // namespace
} // namespace tavrosel::platform
