#include "platform/windows/command_line.h"

#include <algorithm>
#include <cctype>

namespace tavrosel::platform::windows {

namespace {

bool is_cmd(const std::string& program) {
    const size_t sep = program.find_last_of("\\/");
    std::string name = program.substr(sep == std::string::npos ? 0 : sep + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name == "cmd.exe" || name == "cmd";
}

} // namespace

std::string quote_argument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
        return arg;
    }
    std::string out = "\"";
    size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\'); // the closing quote must stay a quote
    out += '"';
    return out;
}

std::string build_command_line(const std::string& program, const std::vector<std::string>& args) {
    std::string line = quote_argument(program);
    if (is_cmd(program) && args.size() == 2 && args[0] == "/c") {
        return line + " /c " + args[1];
    }
    for (const auto& a : args) {
        line += ' ';
        line += quote_argument(a);
    }
    return line;
}

} // namespace tavrosel::platform::windows
