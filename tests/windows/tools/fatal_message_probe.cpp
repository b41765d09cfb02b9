// fatal_message_probe TEXT: a GUI program (no console, like the client) that shows TEXT the way the
// client shows a fatal message and then ends with exit code 3, for the wine test that the message
// reaches the user and waits for them.

#include <string>
#include <vector>

#include "platform/entry.h"

int tavrosel::platform::program_main(const std::vector<std::string>& args) {
    show_fatal_message(args.size() > 1 ? args[1] : std::string("Tavrosel Exam: uji"));
    return 3;
}
