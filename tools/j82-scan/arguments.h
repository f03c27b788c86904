#pragma once

// The client's command line: a command, then the options it takes, each
// "--name value" or, for a switch, "--name" alone.
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace j82scan {

struct Arguments {
    std::string command;
    std::map<std::string, std::string> options;  // a switch given has the value ""
};

struct OptionSpec {
    const char* name;   // without its "--"
    const char* value;  // the value's placeholder in the help; null for a switch
    const char* help;   // what it does, for the command's help
    bool required = false;
};

struct CommandSpec {
    const char* name;
    const char* summary;  // one line for the list of commands
    std::vector<OptionSpec> options;
    const char* details;  // more for the command's help; may be empty
    int (*run)(const Arguments&);
};

// The commands, in the order the help lists them.
const std::vector<CommandSpec>& Commands();
const CommandSpec* FindCommand(const std::string& name);

enum class ParseOutcome { Run, Help, CommandHelp, Refused };

// Reads the command line against the command's options. Help: "--help" (or
// "-h", "help") alone; CommandHelp: the command's "--help"; Refused: the one
// thing that is wrong in `error` (a missing value, an unknown command or
// option, an extra argument, a short or "--name=value" option, an option
// given twice), with `command` set when the command was known.
ParseOutcome ParseCommandLine(int argc, char** argv, const CommandSpec*& command, Arguments& args, std::string& error);

// The option's value, or the fallback when it was not given.
std::string Option(const Arguments& args, const std::string& name, const std::string& fallback);
bool Given(const Arguments& args, const std::string& name);

// False with the reason when an option was given that the command does not
// take.
bool TakesOnly(const Arguments& args, std::initializer_list<const char*> names, std::string& error);

// A whole decimal number from 1 to largest; none for anything else.
std::optional<unsigned long> PositiveNumber(const std::string& text, unsigned long largest);

// The client's two ways to end: a failure of the work (exit code 1) and a
// command line it cannot take (exit code 2, the reason first and then where
// the help is); both print the reason on standard error.
int Fail(const std::string& message);
int RefuseArguments(const Arguments& args, const std::string& message);
// The pointer to the help that follows a refusal: the command's own when it
// is known.
std::string HelpPointer(const std::string& command);

}  // namespace j82scan
