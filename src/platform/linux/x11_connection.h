#pragma once

// The platform's own connection to the X server, apart from GLFW's: finding and raising other
// programs' windows, the global key grabs and the physical modifier state.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace tavrosel::platform {

class X11Connection {
public:
    // Nothing when there is no X display to talk to.
    static std::unique_ptr<X11Connection> open();
    ~X11Connection(); // releases the grabs and closes the connection

    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // Restores (un-minimise, un-maximise) and activates the first top-level window titled
    // exactly `title`. False when there is none.
    bool raise_window_by_title(const std::string& title);

    // Grabs the lockdown keys on the root window. Returns how many grabs the server granted.
    int grab_keys();
    void ungrab_keys();
    [[nodiscard]] bool keys_grabbed() const { return grabbed_ > 0; }
    // Feeds every pending grabbed key event to `filter`, translated to Windows terms.
    void dispatch(const KeyFilter& filter);

    [[nodiscard]] bool alt_down();
    [[nodiscard]] bool ctrl_down();

private:
    struct Impl;
    explicit X11Connection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    int grabbed_ = 0;
};

// Windows virtual-key code for an X keysym of the keys the lockdown looks at; 0 for others.
[[nodiscard]] std::uint32_t virtual_key_for_keysym(unsigned long keysym);

} // namespace tavrosel::platform
