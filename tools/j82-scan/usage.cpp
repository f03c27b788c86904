/*
 * Prints the program's help from the command table, so the texts follow the commands and options
 * declared there. Both printing functions hand their table rows to PrintWrapped, which fills lines
 * up to a fixed width; Synopsis first builds the usage line for a single command. Option details
 * and the caller's extra text bypass the wrapping and are printed as they stand.
 */
#include "tools/j82-scan/usage.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace j82scan {

namespace {

constexpr std::size_t kWidth = 100;

std::string Synopsis(const CommandSpec& command)
{
    std::string line = std::string("j82-scan ") + command.name;
    for (const OptionSpec& option : command.options) {
        // The options a command needs are shown without brackets.
        const bool needed = option.required;
        // An option and its value stay on one line ("\x01" is a space that
        // does not break).
        std::string written =
            std::string("--") + option.name + (option.value ? std::string("\x01") + option.value : "");
        line += " " + (needed ? written : "[" + written + "]");
    }
    return line;
}

// Text wrapped at the width, every line after the first indented.
void PrintWrapped(std::FILE* to, const std::string& first, const std::string& text, std::size_t indent)
{
    std::string line = first;
    // Pads a short first part up to the indent and never cuts a longer one: "  list" with an
    // indent of 19 grows to 19 characters, so the text starts in the next column.
    line.resize(std::max(line.size(), indent), ' ');
    std::istringstream words(text);
    std::string word;
    bool empty = true;
    while (words >> word) {
        // The empty test keeps a word longer than the width from printing a blank line first; such
        // a word goes out unsplit on its own line.
        if (!empty && line.size() + 1 + word.size() > kWidth) {
            std::fprintf(to, "%s\n", line.c_str());
            line.assign(indent, ' ');
            empty = true;
        }
        // Done only now, after the stream has split the text at white space; a real space put in
        // earlier would let an option part from its value.
        for (char& c : word) c = c == '\x01' ? ' ' : c;
        line += (empty ? "" : " ") + word;
        empty = false;
    }
    std::fprintf(to, "%s\n", line.c_str());
}

}  // namespace

void PrintUsage(std::FILE* to)
{
    std::fputs("usage: j82-scan COMMAND [OPTIONS]\n       j82-scan COMMAND --help\n\n", to);
    for (const CommandSpec& command : Commands())
        PrintWrapped(to, "  " + std::string(command.name), command.summary, 19);
    std::fputs(
        "\nEach command's options are written in full, \"--name value\" (\"--out scans\", not \"-o\" or\n"
        "\"--out=scans\"); \"j82-scan COMMAND --help\" lists them. Every command but list takes\n"
        "--device PATH (default: the first scanner; scan takes it with --road driver only).\n"
        "calibrate, reset-counter, update-firmware, watch-buttons and scan lock the scanner while\n"
        "they work. Exit codes: 0 done, 1 failed, 2 a command line that is not understood.\n",
        to);
}

void PrintCommandHelp(const CommandSpec& command, std::FILE* to, const std::string& more)
{
    PrintWrapped(to, "usage:", Synopsis(command), 7);
    // The summary needs at least one character, since the rest is printed from its second one.
    std::fprintf(to, "\n%s%s.\n", std::string(1, static_cast<char>(std::toupper(command.summary[0]))).c_str(),
                 command.summary + 1);
    if (!command.options.empty()) std::fputs("\n", to);
    for (const OptionSpec& option : command.options) {
        PrintWrapped(to, std::string("  --") + option.name, option.help, 16);
    }
    if (command.details[0] != 0) std::fprintf(to, "\n%s", command.details);
    if (!more.empty()) std::fprintf(to, "\n%s", more.c_str());
}

}  // namespace j82scan
