#include "tools/j82-scan/arguments.h"

#include <cstdio>

namespace j82scan {

bool ParseArguments(int argc, char** argv, Arguments& args)
{
    if (argc < 2) return false;
    args.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string name = argv[i];
        if (name.rfind("--", 0) != 0 || name.size() == 2 || i + 1 >= argc) return false;
        args.options[name.substr(2)] = argv[++i];
    }
    return true;
}

std::string Option(const Arguments& args, const std::string& name, const std::string& fallback)
{
    const auto it = args.options.find(name);
    return it == args.options.end() ? fallback : it->second;
}

bool TakesOnly(const Arguments& args, std::initializer_list<const char*> names, std::string& error)
{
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
    if (text.empty() || text.size() > 10) return std::nullopt;
    unsigned long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value == 0 || value > largest) return std::nullopt;
    return value;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "j82-scan: %s\n", message.c_str());
    return 1;
}

int RefuseArguments(const std::string& message)
{
    std::fprintf(stderr, "j82-scan: %s (j82-scan --help explains the commands)\n", message.c_str());
    return 2;
}

}  // namespace j82scan
