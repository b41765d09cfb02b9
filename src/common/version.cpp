#include "common/version.h"

// The one place that names the version; cmake/windows/resources.cmake reads it from here for the
// exe's version resource. A build that needs another version (the update test's next release)
// compiles this file once more with both macros given.
#ifndef TAVROSEL_VERSION_NAME
#define TAVROSEL_VERSION_NAME "1.0.1"
#endif
#ifndef TAVROSEL_VERSION_CODE
#define TAVROSEL_VERSION_CODE 101
#endif

namespace tavrosel {

const char* const APP_VERSION_NAME = TAVROSEL_VERSION_NAME;
const unsigned APP_VERSION_CODE = TAVROSEL_VERSION_CODE;

} // namespace tavrosel
