#pragma once

// The commands of tavrosel-exam-tool. A command prints its result as JSON on `out` and returns
// the exit code; a usage error prints one usage line on `err` and returns EXIT_USAGE.

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrosel::tool {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// `args` are the command's own arguments (without the program and command names).
using CommandFn = int (*)(const std::vector<std::string>& args, std::ostream& out,
                          std::ostream& err);

struct Command {
    const char* name;
    const char* arguments; // as shown in the usage line
    const char* summary;
    CommandFn run;
};

// ---- commands (one file each) ----

// entry TEKS: how an entered text is cleaned and classified, without asking a server.
int run_entry_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// qr FILE: the text of a QR picture as the QR dialog reads it; exit 1 with the dialog's message.
int run_qr_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// form URL-or-FILE [--final-url URL]: the Google Form model as the client parses it; exit 1 with
// the refusal sentence.
int run_form_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// ---- dispatch ----

[[nodiscard]] std::span<const Command> commands();
// "Penggunaan: tavrosel-exam-tool <name> <arguments>"
[[nodiscard]] std::string usage_line(const Command& command);
// Prints the usage line of the command called `name` on `err` and returns EXIT_USAGE.
int usage_error(std::string_view name, std::ostream& err);
// `args` without the program name: the command name, then its arguments.
int run_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace tavrosel::tool
