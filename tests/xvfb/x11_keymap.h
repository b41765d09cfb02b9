#pragma once

// Changes to the X server's keyboard map for one scope. Apart from the tests so that Xlib's
// macros (None, Bool, Status) stay out of GoogleTest's headers.

#include <memory>

namespace tavrosel::testing {

// Puts `keysym` on the highest keycode (one no layout uses) for the scope, then restores it.
class ExtraKey {
public:
    explicit ExtraKey(unsigned long keysym);
    ~ExtraKey();
    ExtraKey(const ExtraKey&) = delete;
    ExtraKey& operator=(const ExtraKey&) = delete;
    // False when the display could not be opened.
    [[nodiscard]] bool ok() const { return impl_ != nullptr; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavrosel::testing
