#pragma once

// Where the names of an imprint text come from. The settings object hands
// in its driver library's environment: the console user's name
// (GetConsoleUserName), the computer's name (GetComputerNameW) and the
// thread's ANSI code page (WideToNarrow and its way back). Tests hand in
// fixed names.
#include <string>
#include <string_view>

class ImprintNameSource {
public:
    // The name of the user logged on at the console; never fails.
    virtual std::u16string ConsoleUserName() = 0;
    // The computer's name; false when it cannot be read.
    virtual bool ComputerName(std::u16string& name) = 0;
    // Wide text in the thread's ANSI code page, and back.
    virtual std::string WideToNarrow(std::u16string_view text) = 0;
    virtual std::u16string NarrowToWide(std::string_view text) = 0;

protected:
    ~ImprintNameSource() = default;
};
