/*
 * Turns the command line into a command and a map of option values, checked against the table that
 * Commands() returns. ParseCommandLine finds the command first, then looks for a request for help,
 * and only then reads the options, stopping at the first mistake. The remaining functions work on
 * the filled map: they look values up, narrow the accepted options, check numbers and report
 * failures with their exit codes.
 */
#include "tools/j82-scan/arguments.h"

#include <cstdio>
#include <cstring>

namespace j82scan {

namespace {

// The pointer leads into the command's own option list, so it is valid only as long as that list
// is unchanged.
const OptionSpec* FindOption(const CommandSpec& command, const std::string& name)
{
    for (const OptionSpec& option : command.options) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

bool IsHelp(const std::string& word) { return word == "--help" || word == "-h"; }

std::string CommandNames()
{
    std::string names;
    for (const CommandSpec& c : Commands()) names += (names.empty() ? "" : ", ") + std::string(c.name);
    return names;
}

// How an option is written in full: "--out FOLDER", or "--overwrite".
std::string Written(const OptionSpec& option)
{
    return std::string("--") + option.name + (option.value != nullptr ? std::string(" ") + option.value : "");
}

// The reason a word that is no "--name" is refused.
std::string NotAnOption(const CommandSpec& command, const std::string& word)
{
    // For "-o", a command with both options answers "such as --out FOLDER or --overwrite". A lone
    // "-" or "--" is not taken for a short option and is reported as an extra argument.
    if (word.size() >= 2 && word[0] == '-' && word[1] != '-') {
        // A short option, as other scanner tools take: name the long ones
        // it may stand for.
        std::string like;
        for (const OptionSpec& option : command.options) {
            if (option.name[0] == word[1]) like += (like.empty() ? "" : " or ") + Written(option);
        }
        return word + " is not an option: j82-scan takes only long options" +
               (like.empty() ? std::string() : ", such as " + like);
    }
    return "an extra argument " + word + ": " + command.name + " takes only options";
}

}  // namespace

const CommandSpec* FindCommand(const std::string& name)
{
    for (const CommandSpec& c : Commands()) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

ParseOutcome ParseCommandLine(int argc, char** argv, const CommandSpec*& command, Arguments& args, std::string& error)
{
    // Stays null until the command is known, which tells the caller whether there is a command
    // whose help it can show.
    command = nullptr;
    if (argc < 2) {
        error = "no command given; the commands are " + CommandNames();
        return ParseOutcome::Refused;
    }
    const std::string first = argv[1];
    // Counts only as the sole word; with more words after it, it is looked up as a command like
    // any other.
    if (argc == 2 && (IsHelp(first) || first == "help")) return ParseOutcome::Help;
    command = FindCommand(first);
    if (command == nullptr) {
        error = first.rfind("-", 0) == 0 ? first + " comes before any command; the commands are " + CommandNames()
                                         : "no command " + first + "; the commands are " + CommandNames();
        return ParseOutcome::Refused;
    }
    args.command = first;
    // The whole line is searched before any option is read, so help is given even when another
    // option is wrong. It also wins in a value's place: "--out -h" asks for help.
    for (int i = 2; i < argc; ++i) {
        if (IsHelp(argv[i])) return ParseOutcome::CommandHelp;
    }
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.rfind("--", 0) != 0 || word.size() == 2) {
            error = NotAnOption(*command, word);
            return ParseOutcome::Refused;
        }
        std::string name = word.substr(2);
        // "--out=x" is split into the name "out" and the value "x" only to word the refusal. The
        // name is looked up first, so an unknown one is reported as unknown and not as badly
        // written.
        const std::size_t equals = name.find('=');
        const std::string joined = equals == std::string::npos ? std::string() : name.substr(equals + 1);
        if (equals != std::string::npos) name.resize(equals);
        const OptionSpec* option = FindOption(*command, name);
        if (option == nullptr) {
            error = args.command + " takes no --" + name;
            return ParseOutcome::Refused;
        }
        if (equals != std::string::npos) {
            error = word + ": the value follows the option after a space, as " +
                    (option->value != nullptr ? "--" + name + " " + joined : Written(*option) + " (a switch)");
            return ParseOutcome::Refused;
        }
        // Must come before the value is stored, as the assignment would silently replace the first
        // one.
        if (args.options.count(name) != 0) {
            error = "--" + name + " is given twice";
            return ParseOutcome::Refused;
        }
        if (option->value == nullptr) {
            // The empty entry is what makes Given true for a switch.
            args.options[name] = "";
            continue;
        }
        // A value is never another option.
        if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) {
            error = "--" + name + " needs a value: " + Written(*option);
            return ParseOutcome::Refused;
        }
        // Steps over the value so that the loop does not read it as an option. A value with a
        // single dash in front, such as "-5", is accepted.
        args.options[name] = argv[++i];
    }
    return ParseOutcome::Run;
}

// The fallback stands in only for an option that is absent; a switch that was given returns "".
std::string Option(const Arguments& args, const std::string& name, const std::string& fallback)
{
    const auto it = args.options.find(name);
    return it == args.options.end() ? fallback : it->second;
}

bool Given(const Arguments& args, const std::string& name) { return args.options.count(name) != 0; }

bool TakesOnly(const Arguments& args, std::initializer_list<const char*> names, std::string& error)
{
    // The map is sorted by name, so of several unwanted options the alphabetically first is named,
    // not the first typed.
    for (const auto& [name, value] : args.options) {
        bool known = false;
        for (const char* n : names) known = known || name == n;
        if (!known) {
            error = args.command + " takes no --" + name;
            return false;
        }
    }
    return true;
}

std::optional<unsigned long> PositiveNumber(const std::string& text, unsigned long largest)
{
    // Ten digits at most keep the sum below from overflowing a 64-bit unsigned long. Leading zeros
    // count towards the ten.
    if (text.empty() || text.size() > 10) return std::nullopt;
    unsigned long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    // With a largest of 200, "200" is accepted while "0" and "201" give none.
    if (value == 0 || value > largest) return std::nullopt;
    return value;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "j82-scan: %s\n", message.c_str());
    return 1;
}

std::string HelpPointer(const std::string& command)
{
    // The command's name is still empty when the refusal came before it was recognised, which
    // leads to the general help.
    if (FindCommand(command) == nullptr) return "j82-scan --help explains the commands";
    return "j82-scan " + command + " --help lists its options";
}

int RefuseArguments(const Arguments& args, const std::string& message)
{
    std::fprintf(stderr, "j82-scan: %s\n(%s)\n", message.c_str(), HelpPointer(args.command).c_str());
    return 2;
}

}  // namespace j82scan
