#pragma once

namespace tavrosel {

// The build's version: shown to users, sent in the user agent and compared by the update check.
// Defined in version.cpp, an object of its own, so that a build of the same sources with another
// version (the update test's next release) differs from this one by that object alone.
extern const char* const APP_VERSION_NAME;
extern const unsigned APP_VERSION_CODE;

} // namespace tavrosel
