#include <cstdio>

#include "platform/entry.h"

namespace tavrosel::platform {

void show_fatal_message(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

} // namespace tavrosel::platform

int main(int argc, char** argv) {
    return tavrosel::platform::program_main(std::vector<std::string>(argv, argv + argc));
}
