/*
 * Takes an imprint text apart and puts names into what is left. The split consumes the leading
 * date and time escapes, in that order, then the trailing counter escape, and keeps the remainder
 * as the body. A separate function maps the escapes and separators found to a mode number. The
 * body is scanned once for name placeholders, and each name is looked up on first use and held for
 * the rest of the call.
 */
#include "driver/settings/imprinter_text.h"

#include <algorithm>
#include <optional>

namespace {

constexpr std::u16string_view kDateEscape = u"{#d";
constexpr std::u16string_view kTimeEscape = u"{#t";
constexpr std::u16string_view kCounterEscape = u"{#0b}";
constexpr std::u16string_view kFileNameEscape = u"{FN}";
constexpr std::u16string_view kUserEscape = u"{User}";
constexpr std::u16string_view kMachineEscape = u"{Mach}";

// The most characters of the computer's name an imprint takes.
constexpr std::size_t kComputerNameLength = 15;

// A date or time escape at position `at`: its separator and the characters
// it takes, or 0 when there is none there.
std::size_t ReadDateTimeEscape(std::u16string_view text, std::size_t at, std::u16string_view escape,
                               std::u16string& separator)
{
    if (text.substr(at, escape.size()) != escape) return 0;
    const std::size_t open = at + escape.size();
    // Testing for an immediate brace first means "{#d}}" is an escape of four characters without a
    // separator, and its second brace is text.
    if (open < text.size() && text[open] == u'}') {
        separator.clear();
        return escape.size() + 1;
    }
    if (open + 1 < text.size() && text[open + 1] == u'}') {
        separator.assign(1, text[open]);
        return escape.size() + 2;
    }
    return 0;
}

}  // namespace

ImprintEscapes SplitImprintEscapes(std::u16string_view text)
{
    ImprintEscapes escapes;
    std::size_t begin = ReadDateTimeEscape(text, 0, kDateEscape, escapes.dateSeparator);
    escapes.datePresent = begin != 0;
    // Starts where the date escape ended, or at 0 without one. For "{#d/}{#t}Page{#0b}" the
    // escapes take 5 and 4 characters, so begin becomes 9, end drops from 18 to 13 and the body is
    // "Page".
    const std::size_t time = ReadDateTimeEscape(text, begin, kTimeEscape, escapes.timeSeparator);
    escapes.timePresent = time != 0;
    begin += time;

    std::size_t end = text.size();
    // The length test also keeps the unsigned subtraction from wrapping on a short text, which
    // would make substr throw.
    if (end - begin >= kCounterEscape.size() && text.substr(end - kCounterEscape.size()) == kCounterEscape) {
        escapes.counterPresent = true;
        end -= kCounterEscape.size();
    }
    escapes.body = std::u16string(text.substr(begin, end - begin));
    return escapes;
}

BYTE DateTimeModeOf(bool datePresent, bool timePresent, bool dateSeparatorSet, bool timeSeparatorSet)
{
    if (datePresent && timePresent) return (dateSeparatorSet || timeSeparatorSet) ? 5 : 2;
    if (datePresent) return dateSeparatorSet ? 3 : 0;
    if (timePresent) return timeSeparatorSet ? 4 : 1;
    return 0;
}

std::u16string FillImprintNames(std::u16string_view body, const std::string& fileName, ImprintNameSource& names)
{
    std::optional<std::u16string> file;
    std::optional<std::u16string> user;
    // Empty means not asked yet and false means asked and failed, so a failed lookup is not
    // repeated.
    std::optional<bool> machineRead;
    std::u16string machine;

    std::u16string filled;
    filled.reserve(body.size());
    for (std::size_t i = 0; i < body.size();) {
        const std::u16string_view rest = body.substr(i);
        if (rest.starts_with(kFileNameEscape)) {
            if (!file) file = names.NarrowToWide(fileName);
            filled += *file;
            i += kFileNameEscape.size();
        } else if (rest.starts_with(kUserEscape)) {
            if (!user) user = names.NarrowToWide(names.WideToNarrow(names.ConsoleUserName()));
            filled += *user;
            i += kUserEscape.size();
        } else if (rest.starts_with(kMachineEscape)) {
            if (!machineRead) {
                machineRead = names.ComputerName(machine);
                if (*machineRead) machine.resize(std::min(machine.size(), kComputerNameLength));
            }
            filled += *machineRead ? std::u16string_view(machine) : kMachineEscape;
            i += kMachineEscape.size();
        } else {
            filled += body[i++];
        }
    }
    return filled;
}
