#pragma once

// The client's command line: a command, then options that each take a
// value ("--name value").
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

namespace j82scan {

struct Arguments {
    std::string command;
    std::map<std::string, std::string> options;
};

// False when there is no command, or an option lacks its "--" or its value.
bool ParseArguments(int argc, char** argv, Arguments& args);

// The option's value, or the fallback when it was not given.
std::string Option(const Arguments& args, const std::string& name, const std::string& fallback);

// False with the reason when an option was given that the command does not
// take.
bool TakesOnly(const Arguments& args, std::initializer_list<const char*> names, std::string& error);

// A whole decimal number from 1 to largest; none for anything else.
std::optional<unsigned long> PositiveNumber(const std::string& text, unsigned long largest);

// The client's two ways to end: a failure of the work (exit code 1) and a
// command line it cannot take (exit code 2); both print the reason.
int Fail(const std::string& message);
int RefuseArguments(const std::string& message);

}  // namespace j82scan
