#pragma once

// The imprinter parameter record of the settings object: what the
// imprinter job prints on each page and how. ConvertXmlToImprinterParam
// fills it from the first imprinter item of the supported document; the
// imprinter job reads it when it sets up a scan.
#include <string>

#include "platform/windows.h"

struct ImprinterParam {
    // The first imprinter item is set (IsSet "true").
    bool bEnabled = false;
    // PrinterMode value.
    BYTE byPrinterMode = 0;
    // TopOffset value.
    float fTopOffset = 0.0f;
    // CounterStart value.
    LONGLONG llCounterStart = 0;
    // Pages value is 1.
    bool bSinglePage = false;
    // Cleaning is "On".
    bool bCleaning = false;
    // FontRotations value in degrees.
    LONG lFontRotation = 90;
    // FontType value.
    BYTE byFontType = 0;
    // Date and time mode 0 to 5 (DateTimeModeOf).
    BYTE byDateTimeMode = 0;
    // FontStyle is "Fixed".
    bool bFixedFont = false;
    // CounterDigits value when the text ends with the counter escape, else 0.
    BYTE byCounterDigits = 0;
    // The text ends with "{#0b}".
    bool bCounterPresent = false;
    // The text starts with a date escape.
    bool bDatePresent = false;
    // The text starts with a time escape, after the date escape if any.
    bool bTimePresent = false;
    // The text between the escapes, with the names filled in.
    std::u16string strImprintText;
    // Empty or one character.
    std::u16string strDateSeparator;
    std::u16string strTimeSeparator;
    // What "{FN}" stands for, in the ANSI code page. Nothing fills it, so
    // "{FN}" is removed from the text.
    std::string strFileName;
};
