/*
 * Builds the scanner's information text by appending elements in a fixed order, and can add one
 * derived count to a finished text. The builder works from the source structure alone, while the
 * second function works on text alone: it finds the counts by their tags, so the tag spellings in
 * both have to stay in step. Neither parses or validates the document as XML.
 */
#include "driver/scanner_info_document.h"

#include "driver/settings/settings_number_text.h"
#include "support/utilities/format_utils.h"

namespace {

std::u16string InfoElement(const WCHAR* name, const std::u16string& content)
{
    return std::u16string(u"<") + name + u">" + content + u"</" + name + u">";
}

std::u16string CData(const std::u16string& text) { return u"<![CDATA[" + text + u"]]>"; }

// Counters are written as signed 32-bit numbers.
std::u16string Counter(DWORD value) { return FormatString(u"%d", static_cast<int>(static_cast<LONG>(value))); }

// The precision pads with zeros, so 2009, 3 and 7 give "2009 03 07"; a date of zeros is written
// out as "0000 00 00".
std::u16string InfoDateText(WORD year, WORD month, WORD day)
{
    return FormatString(u"%4.4d %2.2d %2.2d", int{year}, int{month}, int{day});
}

}  // namespace

std::u16string BuildScannerInfoDocument(const ScannerInfoSource& s)
{
    using namespace NVRAMField;
    const EngineNVRAMData& n = s.nvram;
    std::u16string doc = u"<PYRScanner>\r\n";
    // The identity lines: a tab, the element, a line end.
    auto line = [&](const WCHAR* name, const std::u16string& content) {
        doc.append(u"\t").append(InfoElement(name, content)).append(u"\r\n");
    };
    line(u"ProductName", CData(s.productName));
    line(u"VendorName", CData(s.vendorName));
    // At least four upper-case hex digits: 0x4B becomes "004B", and a value above 0xFFFF keeps its
    // extra digits.
    line(u"ModelID", CData(FormatString(u"%.4X", static_cast<unsigned>(s.productID))));
    line(u"VendorID", CData(FormatString(u"%.4X", static_cast<unsigned>(s.vendorID))));
    line(u"ScannerModel", CData(s.modelName));
    line(u"SerialNumber", CData(s.serialNumber));
    line(u"FirmwareVersion", CData(s.firmwareVersion));
    line(u"DriverVersion", CData(s.driverVersion));
    line(u"TWAINDSVersion", CData(s.twainVersion));
    line(u"DateOfManufacture", CData(InfoDateText(n.Get(BornYear), n.Get(BornMonth), n.Get(BornDay))));
    line(u"DateOfFirstScan", CData(InfoDateText(n.Get(FirstScanYear), n.Get(FirstScanMonth), n.Get(FirstScanDay))));

    // From here on each element is followed by a line end and the next tab.
    doc += u"\t";
    // Leaves the tab for the following element already written, so the element that comes right
    // before the closing tag must be appended without this helper.
    auto next = [&](const WCHAR* name, const std::u16string& content) {
        doc += InfoElement(name, content) + u"\r\n\t";
    };
    next(u"PowerSaveTimeout", FormatString(u"%d", int{n.Get(PowerSavingTime)}));
    // An absent timer or tray height drops the whole element, so a reader can tell "not there"
    // from a value of 0.
    if (s.hasPowerOffTimer) next(u"PowerOffTimeout", FormatString(u"%d", int{n.Get(PowerOffTime)}));
    if (s.hasERPTimer) next(u"ERPTimeout", FormatString(u"%d", int{n.Get(ERPTime)}));
    if (s.trayHeight) next(u"TrayHeight", FormatString(u"%d", int{*s.trayHeight}));
    next(u"PadScanCount", Counter(n.Get(PadScanCount)));
    next(u"RollerScanCount", Counter(n.Get(RollerCount)));
    // The sum is formed in unsigned 32 bits before Counter reads it as signed, so a total of
    // 0x80000000 or more is written as a negative number.
    next(u"ADFCount", Counter(n.Get(ADFSingleModeScanCount) + n.Get(ADFDuplexModeScanCount)));
    next(u"ADFSimplexCount", Counter(n.Get(ADFSingleModeScanCount)));
    next(u"ADFDuplexCount", Counter(n.Get(ADFDuplexModeScanCount)));
    next(u"ADFMultifeedCount", Counter(n.Get(MultifeedCount)));
    next(u"ADFJamCount", Counter(n.Get(JamCount)));
    next(u"CleanCounter", Counter(n.Get(CleanCounter)));
    next(u"FlatbedScanCount", Counter(n.Get(FletbedScanCount)));
    next(u"ReverseRollerCount", Counter(n.Get(ReverseRollerCount)));
    next(u"PickupRollerCount", Counter(n.Get(PickupRollerCount)));
    next(u"FrictionRollerCount", Counter(n.Get(FrictionRollerCount)));
    next(u"CanUpdateFirmware", s.canUpdateFirmware ? u"1" : u"0");
    // Which element ends the list depends on the imprinter. Without one it is
    // DefaultFirmwareVersion, which therefore leaves no tab behind; with one, more elements follow
    // and it goes through next.
    if (!s.hasImprinter) {
        doc += InfoElement(u"DefaultFirmwareVersion", s.defaultFirmwareVersion) + u"\r\n";
    } else {
        next(u"DefaultFirmwareVersion", s.defaultFirmwareVersion);
        doc += InfoElement(u"FrontPostImprinter", u"1") + u"\r\n";
        if (s.inkRemaining) {
            // Two separate decimal numbers joined by a dot, not a fraction: bytes 1 and 5 give
            // "1.5", while 1 and 50 give "1.50".
            doc += InfoElement(u"ImprInkRemaining",
                               FormatString(u"%d.%d", int{s.inkRemaining->first}, int{s.inkRemaining->second})) +
                   u"\r\n";
        }
    }
    doc += u"</PYRScanner>\r\n";
    return doc;
}

// Meant to be applied once to a document: a second pass would find the same closing tag and insert
// another ClearRollerScanCount in front of the first.
std::u16string WithClearRollerScanCount(const std::u16string& document)
{
    constexpr std::u16string_view kEnd = u"</FlatbedScanCount>";
    const std::size_t end = document.find(kEnd);
    if (end == std::u16string::npos) return document;
    // Uses the first occurrence of the tag and hands over all the text behind it, not only the
    // digits.
    auto countAfter = [&](std::u16string_view tag) -> long long {
        const std::size_t at = document.find(tag);
        return at == std::u16string::npos ? 0
                                          : ReadDecimalInteger(std::u16string_view(document).substr(at + tag.size()));
    };
    // ADFCount 1200 and FlatbedScanCount 1000 give 200; a FlatbedScanCount of 1500 gives -300,
    // which is written with its sign.
    const long long difference = countAfter(u"<ADFCount>") - countAfter(u"<FlatbedScanCount>");
    std::u16string rebuilt = document.substr(0, end + kEnd.size());
    rebuilt +=
        u"<ClearRollerScanCount>" + FormatString(u"%d", static_cast<int>(difference)) + u"</ClearRollerScanCount>";
    rebuilt += document.substr(end + kEnd.size());
    return rebuilt;
}
