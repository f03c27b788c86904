#pragma once

// The grammar of an imprint text (PrinterEscString): an optional date
// escape at the start, then an optional time escape, then the text, then an
// optional counter escape "{#0b}" at the end. A date escape is "{#d"
// followed by "}" (no separator) or by one separator character and "}"; a
// time escape likewise with "{#t". Inside the text "{FN}", "{User}" and
// "{Mach}" stand for the file name, the console user's name and the
// computer's name.
//
// An escape counts only in its own place: a date or time escape inside the
// text and a counter escape before the end are plain text, and so is an
// escape that the text ends in before its closing brace ("{#d", "{#d/").
#include <string>
#include <string_view>

#include "driver/settings/imprinter_name_source.h"
#include "platform/windows.h"

struct ImprintEscapes {
    bool datePresent = false;
    bool timePresent = false;
    bool counterPresent = false;
    std::u16string dateSeparator;  // empty or one character
    std::u16string timeSeparator;
    // The text between the escapes, names not yet filled in.
    std::u16string body;
};

ImprintEscapes SplitImprintEscapes(std::u16string_view text);

// The imprinter's date and time mode: date only 3 with a separator, else 0;
// time only 4 with a separator, else 1; both 5 when either has a separator,
// else 2; neither 0.
BYTE DateTimeModeOf(bool datePresent, bool timePresent, bool dateSeparatorSet, bool timeSeparatorSet);

// The body with every "{FN}" replaced by the file name (ANSI text), every
// "{User}" by the console user's name taken through the ANSI code page and
// back, and every "{Mach}" by the first 15 characters of the computer's name
// ("{Mach}" stays when the name cannot be read). One pass from left to
// right: the inserted names are not read for escapes again. Each name is
// asked for once, and only when the body needs it.
std::u16string FillImprintNames(std::u16string_view body, const std::string& fileName, ImprintNameSource& names);
