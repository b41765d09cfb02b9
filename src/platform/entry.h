#pragma once

// The process entry of a program, per system: main on Linux; on Windows wWinMain for the client
// (a GUI program, no console) and wmain for the console tools. Either hands the command line over
// in UTF-8, so no program sees the system's narrow code page.

#include <string>
#include <vector>

namespace tavrosel::platform {

// Defined by each program: its real main. `args` holds the program path first. On Windows the
// client's arguments come from the whole command line (GetCommandLineW) split by the client's
// own Windows rules; a console tool gets the C runtime's wide argv.
int program_main(const std::vector<std::string>& args);

// A message that ends the program, shown the way the system shows them: a message box on
// Windows (a GUI program has no error output anyone sees), the error output on Linux.
void show_fatal_message(const std::string& text);

} // namespace tavrosel::platform
