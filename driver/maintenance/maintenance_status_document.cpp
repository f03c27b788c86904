/*
 * Builds the two calibration documents as XML text by joining strings. For the status document the
 * state number picks a pair of texts from a table, and the state also decides whether error or
 * progress elements are added. The start document has fixed texts apart from the scanner's name.
 * No state is kept between calls, so the result depends on the arguments alone.
 */
#include "driver/maintenance/maintenance_status_document.h"

#include "support/utilities/format_utils.h"

namespace {

struct StateTexts {
    const char16_t* status;
    const char16_t* statusText;
};

// Indexed by the kMaintenance constants, so the order of the rows must follow their values 0 to 7:
// state 4 gives "Calibration In Progress". A new state needs its row at the matching position.
constexpr StateTexts kStateTexts[] = {
    {u"Not Calibrated", u"Not Calibrated"},
    {u"Calibrated", u"Calibrated"},
    {u"Calibration Started", u"Initializing calibration ..."},
    {u"Waiting For Calibration Target", u"Waiting for calibration target ..."},
    {u"Calibration In Progress", u"Waiting for scanner calibration to complete ..."},
    {u"Calibration Complete", u"Calibration completed successfully"},
    {u"Calibration Complete With Error",
     u"An error occurred during the calibration.\nPlease run the calibration again."},
    {u"Calibration Canceled", u"Calibration Canceled"},
};
constexpr StateTexts kUndefined{u"Undefined", u"Undefined Calibration Status"};

// The bound check keeps unknown states out of the table: 7 is the last row, 8 gives kUndefined.
// The reference is to a constant with static lifetime, so the text pointers taken from it stay
// valid.
const StateTexts& TextsOf(DWORD state) { return state < std::size(kStateTexts) ? kStateTexts[state] : kUndefined; }

std::u16string StatusElement(const char16_t* name, const std::u16string& text)
{
    // Starting from a std::u16string makes each + a string concatenation; two bare character
    // pointers could not be added.
    return std::u16string(u"<") + name + u">" + text + u"</" + name + u">\n";
}

std::u16string StatusDecimal(DWORD value) { return FormatString(u"%u", value); }

}  // namespace

const char16_t* MaintenanceStatusText(DWORD state) { return TextsOf(state).status; }

const char16_t* MaintenanceStatusLongText(DWORD state) { return TextsOf(state).statusText; }

// The order of elements is fixed: Status, then the state's extras, then StatusText. State 4 with
// progress 33 gives Code="4", Status, a Progress of 33 and StatusText. An unknown state keeps its
// number in Code beside the "Undefined" text.
std::u16string BuildMaintenanceStatusDocument(DWORD state, DWORD errorCode, const std::u16string& errorDescription,
                                              BYTE progress)
{
    std::u16string doc = u"<PYRMaintenanceStatus Code=\"" + StatusDecimal(state) + u"\">\n";
    doc += StatusElement(u"Status", MaintenanceStatusText(state));
    if (state == kMaintenanceCompleteWithError) {
        doc += StatusElement(u"ErrorCode", StatusDecimal(errorCode));
        doc += StatusElement(u"ErrorDescription", errorDescription);
    }
    if (state == kMaintenanceInProgress) doc += StatusElement(u"Progress", StatusDecimal(progress));
    doc += StatusElement(u"StatusText", MaintenanceStatusLongText(state));
    doc += u"</PYRMaintenanceStatus>";
    return doc;
}

std::u16string BuildCalibrationStartDocument(const std::u16string& scannerName)
{
    // The literal 2 is the value of kMaintenanceStarted and has to change with it. Unlike in the
    // status document, no line break follows the root tag, so CancelAbility stands on the same
    // line.
    std::u16string doc = u"<PYRMaintenanceStatus Code=\"2\">";
    doc += StatusElement(u"CancelAbility", u"Off");
    doc += StatusElement(u"ScannerName", scannerName);
    doc += StatusElement(u"OperationText", u"Scanner Calibration");
    doc += StatusElement(u"MaintenanceText",
                         u"The scanner needs to be calibrated.\nThe calibration process has started automatically.\n"
                         u"Calibration is finished when the status light is blue.");
    doc += StatusElement(u"StatusText", u"Waiting for scanner initialization to complete ...");
    doc += u"</PYRMaintenanceStatus>";
    return doc;
}
