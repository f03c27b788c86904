/*
 * Feeds the conversion from a map of path to text instead of an XML document and collects what it
 * writes. A test builds an ImprinterDocument, sets the names or the record if it needs to, and
 * calls Convert, which passes the document's reader, the names and the record on. The record and
 * the read counts live as long as the test, so a second Convert starts from what the first one
 * left.
 */
#pragma once

// The imprinter item of a supported document as the conversion reads it
// (texts by absolute XPath), fixed names for the imprint text, and a
// logging class standing in for the settings object.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "driver/settings/imprinter_conversion.h"
#include "support/logging/log_client.h"
#include "tests/common/recording_log.h"

namespace imprintertest {

inline constexpr char16_t kFeature[] = u"CScannerSettings_Engine LLD settings";
inline constexpr char16_t kDataFeature[] = u"CScannerSettings_Engine LLD settings.Data";

// The paths the conversion asks for.
inline const std::u16string kIsSet = u"(//Imprinters/List/Item)[1]/@IsSet";
// ImprinterDocument looks these up as whole strings and evaluates no XPath, so a condition such as
// [@IsCurrent="true"] is simply part of the key. A path that differs by one character from the one
// the conversion asks for reads as a missing element.
inline const std::u16string kPrinterEscString = u"//Imprinters/List/Item/PrinterEscString";
inline const std::u16string kPrinterMode = u"//Imprinters/List/Item/PrinterMode/Enum/Value";
inline const std::u16string kTopOffset = u"//Imprinters/List/Item/TopOffset/Range/Value";
inline const std::u16string kCounterStart = u"//Imprinters/List/Item/CounterStart/Range/Value";
inline const std::u16string kPages = u"//Imprinters/List/Item/Pages/Range/Value";
inline const std::u16string kCleaning = u"//Imprinters/List/Item/Cleaning/Enum/Value[@IsCurrent=\"true\"]";
inline const std::u16string kFontRotations = u"//Imprinters/List/Item/FontRotations/Enum/Value[@IsCurrent=\"true\"]";
inline const std::u16string kFontType = u"//Imprinters/List/Item/FontType/Enum/Value[@IsCurrent=\"true\"]";
inline const std::u16string kFontStyle = u"//Imprinters/List/Item/FontStyle/Enum/Value[@IsCurrent=\"true\"]";
inline const std::u16string kCounterDigits = u"//Imprinters/List/Item/CounterDigits/Range/Value";

class SettingsLogger {
    J82_LOG_CLIENT_METHODS(kFeature)
public:
    virtual ~SettingsLogger() = default;
};

class ImprinterDocument {
public:
    ImprinterDocument& Set(const std::u16string& path, const std::u16string& text)
    {
        m_texts[path] = text;
        return *this;
    }
    ImprinterDocument& Remove(const std::u16string& path)
    {
        m_texts.erase(path);
        return *this;
    }
    SettingsTextReader Reader() const
    {
        // Holds a pointer to the document, not a copy, so the document must outlive the reader. An
        // absent path returns false and leaves the text untouched.
        return [this](const std::u16string& xpath, std::u16string& text) {
            const auto it = m_texts.find(xpath);
            if (it == m_texts.end()) return false;
            text = it->second;
            return true;
        };
    }

    // An enabled item with every element.
    static ImprinterDocument FullItem()
    {
        ImprinterDocument doc;
        doc.Set(kIsSet, u"true")
            .Set(kPrinterEscString, u"{#d/}{#t:}Batch {User}{#0b}")
            .Set(kPrinterMode, u"2")
            .Set(kTopOffset, u"0.5")
            .Set(kCounterStart, u"1000")
            .Set(kPages, u"1")
            .Set(kCleaning, u"On")
            .Set(kFontRotations, u"270")
            .Set(kFontType, u"1")
            .Set(kFontStyle, u"Fixed")
            .Set(kCounterDigits, u"6");
        return doc;
    }

    // An enabled item with only its imprint text.
    static ImprinterDocument TextOnly(const std::u16string& text)
    {
        ImprinterDocument doc;
        doc.Set(kIsSet, u"true").Set(kPrinterEscString, text);
        return doc;
    }

private:
    std::map<std::u16string, std::u16string> m_texts;
};

// Names that the tests choose, over a single-byte code page in which the
// characters up to U+00FF stand for themselves and every other one becomes
// '?'.
class FixedNames : public ImprintNameSource {
public:
    std::u16string ConsoleUserName() override
    {
        ++userReads;
        return user;
    }
    bool ComputerName(std::u16string& name) override
    {
        // Counted before the check, so a failed read is counted as well.
        ++computerReads;
        if (!computer) return false;
        name = *computer;
        return true;
    }
    std::string WideToNarrow(std::u16string_view text) override
    {
        std::string narrow;
        // Works on UTF-16 units, so a character beyond U+FFFF gives two question marks.
        for (char16_t c : text) narrow.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
        return narrow;
    }
    std::u16string NarrowToWide(std::string_view text) override
    {
        std::u16string wide;
        // Without the cast a signed char would be sign-extended: byte 0xE9 would become U+FFE9
        // instead of U+00E9.
        for (char c : text) wide.push_back(static_cast<unsigned char>(c));
        return wide;
    }

    std::u16string user = u"operator";
    std::optional<std::u16string> computer = u"SCANSTATION";
    int userReads = 0;
    int computerReads = 0;
};

// Converts documents into one record with the settings class's tracing on.
class ImprinterConversion : public testing::Test {
protected:
    ImprinterConversion()
    {
        j82test::RecordingLog::SetLevel(kFeature, LOG_ERROR | LOG_INFO);
        j82test::RecordingLog::SetLevel(kDataFeature, LOG_INFO);
    }
    ~ImprinterConversion() override
    {
        // The levels are set through static calls and not in a member, so they are put back to 0
        // here lest they carry over into the next test.
        j82test::RecordingLog::SetLevel(kFeature, 0);
        j82test::RecordingLog::SetLevel(kDataFeature, 0);
    }

    bool Convert(const ImprinterDocument& doc)
    {
        // A temporary document passed in lives until the caller's full expression ends, which
        // covers this call.
        return ConvertXmlToImprinterParamOf(&m_settings, doc.Reader(), m_names, m_param);
    }

    // Built before the constructor's body sets the levels and destroyed after the destructor's
    // body has cleared them.
    j82test::InstalledRecordingLog m_log;
    SettingsLogger m_settings;
    FixedNames m_names;
    ImprinterParam m_param;
};

}  // namespace imprintertest
