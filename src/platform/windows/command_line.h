#pragma once

// Building a Windows command line from arguments, so that the program started splits it back
// into exactly those arguments (the C runtime's and CommandLineToArgvW's rules). No system
// header: the rules are plain text work.

#include <string>
#include <vector>

namespace tavrosel::platform::windows {

// One argument, quoted only when it needs to be (empty, blanks or quotes in it): backslashes
// before a quote and at the end are doubled, quotes are escaped.
[[nodiscard]] std::string quote_argument(const std::string& arg);

// The program and its arguments as one command line. `cmd.exe /c TEXT` (program named cmd.exe in
// any letter case, exactly two arguments, the first "/c") keeps TEXT verbatim: cmd.exe takes the
// rest of its line as the command and has quoting rules of its own.
[[nodiscard]] std::string build_command_line(const std::string& program,
                                             const std::vector<std::string>& args);

} // namespace tavrosel::platform::windows
