/*
 * Provides the process command line as one string and splits such strings by the Windows quoting
 * rules. GetCommandLineW takes the line from an environment variable or rebuilds it from the
 * host's arguments with QuoteArgument. CommandLineToArgvW splits with SplitCommandLine and packs
 * the result into one block. QuoteArgument and SplitCommandLine must stay inverse to each other,
 * or rebuilt arguments would change when split.
 */
#include "platform/files/command_line.h"

#include <sys/auxv.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/base/last_error.h"
#include "platform/base/local_memory.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/files/environment_handoff.h"
#include "platform/files/host_files.h"
#include "platform/files/module_paths.h"

namespace platform {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string CommandLineFromHostArguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string line;
    size_t start = 0;
    bool first = true;
    while (start < all.size()) {
        // Arguments are separated by zero bytes. Two in a row give an empty argument, which
        // QuoteArgument keeps visible as a pair of quotes.
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        const std::u16string argument = Utf8ToUtf16(all.substr(start, end - start));
        if (!first) line += u' ';
        // The program name gets plain quotes, because SplitCommandLine reads it up to the next
        // quote without treating backslashes specially.
        line += first ? u"\"" + argument + u"\"" : QuoteArgument(argument);
        first = false;
        start = end + 1;
    }
    return line;
}

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view line)
{
    std::vector<std::u16string> out;
    size_t pos = 0;
    const size_t n = line.size();

    std::u16string program;
    if (pos < n && line[pos] == u'"') {
        ++pos;
        while (pos < n && line[pos] != u'"') program += line[pos++];
        if (pos < n) ++pos;
    } else {
        while (pos < n && !IsBlank(line[pos])) program += line[pos++];
    }
    // The program is added even when empty, so the result has at least one element.
    out.push_back(program);

    for (;;) {
        while (pos < n && IsBlank(line[pos])) ++pos;
        if (pos >= n) break;
        std::u16string argument;
        bool quoted = false;
        while (pos < n) {
            const char16_t c = line[pos];
            if (IsBlank(c) && !quoted) break;
            if (c == u'\\') {
                size_t count = 0;
                while (pos < n && line[pos] == u'\\') {
                    ++count;
                    ++pos;
                }
                if (pos < n && line[pos] == u'"') {
                    // Backslashes count as escapes only before a quote. Three of them and a quote
                    // give one backslash and a literal quote; two and a quote give one backslash,
                    // and the quote is left for the next round to open or close quoting.
                    argument.append(count / 2, u'\\');
                    if (count % 2 == 1) {
                        argument += u'"';
                        ++pos;
                    }
                } else {
                    argument.append(count, u'\\');
                }
                continue;
            }
            if (c == u'"') {
                // Inside quotes a doubled quote is a literal one and quoting goes on, so "a""b"
                // gives a"b.
                if (quoted && pos + 1 < n && line[pos + 1] == u'"') {
                    argument += u'"';
                    pos += 2;
                } else {
                    quoted = !quoted;
                    ++pos;
                }
                continue;
            }
            argument += c;
            ++pos;
        }
        out.push_back(argument);
    }
    return out;
}

std::u16string QuoteArgument(std::u16string_view argument)
{
    const bool needsQuotes = argument.empty() || argument.find_first_of(u" \t\"") != std::u16string_view::npos;
    if (!needsQuotes) return std::u16string(argument);
    std::u16string out = u"\"";
    size_t backslashes = 0;
    for (char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            // Backslashes before a quote are doubled and one more escapes the quote itself: one
            // backslash and a quote become three backslashes and a quote.
            out.append(backslashes * 2 + 1, u'\\');
        } else {
            out.append(backslashes, u'\\');
        }
        backslashes = 0;
        out += c;
    }
    // Trailing backslashes are doubled so that the closing quote is not read as escaped.
    out.append(backslashes * 2, u'\\');
    out += u'"';
    return out;
}

}  // namespace platform

LPWSTR GetCommandLineW()
{
    static std::once_flag once;
    static std::u16string* line = nullptr;
    std::call_once(once, [] {
        const char* handed = std::getenv(platform::files::kCommandLineVariable);
        // The string is built once and not freed, so the pointer stays valid. All callers get the
        // same buffer, and a write through it is seen by the others.
        line = new std::u16string(handed != nullptr ? platform::Utf8ToUtf16(handed)
                                                    : platform::CommandLineFromHostArguments());
    });
    return line->data();
}

LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count)
{
    if (commandLine == nullptr || count == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::u16string> arguments;
    // An empty line yields the path of the running program instead of an empty name.
    if (commandLine[0] == 0) {
        arguments.push_back(platform::files::WindowsPathOfHost(platform::files::MainProgramHostPath()));
    } else {
        arguments = platform::SplitCommandLine(std::u16string_view(commandLine, platform::WideLength(commandLine)));
    }
    // One block holds the pointer table with its closing null, then the strings, so the caller
    // releases everything with one LocalFree. For "a" and "bc" with 8-byte pointers that is 24 + 4
    // + 6 = 34 bytes.
    size_t bytes = (arguments.size() + 1) * sizeof(LPWSTR);
    for (const auto& a : arguments) bytes += (a.size() + 1) * sizeof(WCHAR);
    auto* block = static_cast<unsigned char*>(LocalAlloc(LPTR, bytes));
    if (block == nullptr) return nullptr;
    auto* pointers = reinterpret_cast<LPWSTR*>(block);
    auto* text = reinterpret_cast<WCHAR*>(block + (arguments.size() + 1) * sizeof(LPWSTR));
    for (size_t i = 0; i < arguments.size(); ++i) {
        pointers[i] = text;
        // The extra unit copies each string's terminator, matching the size computed above.
        std::memcpy(text, arguments[i].c_str(), (arguments[i].size() + 1) * sizeof(WCHAR));
        text += arguments[i].size() + 1;
    }
    pointers[arguments.size()] = nullptr;
    *count = static_cast<int>(arguments.size());
    return pointers;
}
