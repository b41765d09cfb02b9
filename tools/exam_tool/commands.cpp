/*
 * Dispatches the tool's command line through one constant table. run_tool looks up the first
 * argument and hands the rest to the matching function, whose return value becomes the result. The
 * help and usage texts are generated from the same rows, so a new command shows up in them without
 * further edits.
 */
#include "commands.h"

#include <array>
#include <string_view>

namespace tavrosel::tool {

namespace {

constexpr const char* PROGRAM = "tavrosel-exam-tool";

// One row per command; a new command adds its row and its own *_command.cpp.
constexpr std::array<Command, 3> COMMANDS = {{
    {"entry", "TEKS", "jelaskan cara teks token/URL dibersihkan dan diklasifikasikan",
     &run_entry_command},
    {"qr", "FILE", "baca teks QR Code dari file gambar (PNG/JPG/BMP)", &run_qr_command},
    {"form", "URL-atau-FILE [--final-url URL]",
     "unduh atau baca halaman Google Form dan tampilkan hasil parse-nya", &run_form_command},
}};

void print_overview(std::ostream& err) {
    err << "Penggunaan: " << PROGRAM << " <perintah> [argumen]\n";
    for (const auto& c : COMMANDS) {
        err << "  " << c.name << ' ' << c.arguments << "  " << c.summary << '\n';
    }
}

} // namespace

// The span points into the constant table, so it stays valid for the whole program.
std::span<const Command> commands() { return COMMANDS; }

std::string usage_line(const Command& command) {
    return std::string("Penggunaan: ") + PROGRAM + ' ' + command.name + ' ' + command.arguments;
}

// An unknown name is not an error of its own: it falls back to the full overview, still with
// EXIT_USAGE.
int usage_error(std::string_view name, std::ostream& err) {
    for (const auto& c : COMMANDS) {
        if (name == c.name) {
            err << usage_line(c) << '\n';
            return EXIT_USAGE;
        }
    }
    print_overview(err);
    return EXIT_USAGE;
}

int run_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        print_overview(err);
        return EXIT_USAGE;
    }
    for (const auto& c : COMMANDS) {
        // Names must match exactly, including case.
        if (args[0] == c.name) {
            return c.run(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
        }
    }
    err << "Perintah tidak dikenal: " << args[0] << '\n';
    print_overview(err);
    return EXIT_USAGE;
}

} // namespace tavrosel::tool
