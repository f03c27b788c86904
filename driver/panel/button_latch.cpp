/*
 * Keeps button presses between the device events that report them and the callers that collect
 * them, as one state per button in the process session. LatchDeviceEvent overwrites the whole set
 * on each event, while the take functions zero what they hand out, so a press is reported once.
 * Storing and taking share one critical section, which stops a new event from landing halfway
 * through a take.
 */
#include "driver/panel/button_latch.h"

#include "driver/session/process_session_state.h"
#include "support/utilities/format_utils.h"

void LatchDeviceEvent(const DeviceEventRecord& record)
{
    SessionLockGuard guard(ButtonCriticalSection());
    ProcessSessionState& process = ProcessSession();
    process.buttonLatch.fill(0);
    process.buttonEventFunction = record.eventFunction;
    // The clear above has already run, so an event without presses still drops those nobody
    // collected.
    if (!record.carriesButtons) return;
    for (std::size_t i = 0; i < record.buttonCount; ++i) {
        const std::uint8_t button = record.buttons[i];
        // A button number is a raw byte of up to 255; skipping it here keeps the index inside the
        // 16 entries while the record's other buttons are still latched.
        if (button >= kLatchedButtons) continue;
        process.buttonLatch[button] = record.longPress ? kButtonLongPress : kButtonShortPress;
    }
}

std::uint8_t TakeLatchedButton(unsigned button)
{
    if (button >= kLatchedButtons) return 0;
    SessionLockGuard guard(ButtonCriticalSection());
    ProcessSessionState& process = ProcessSession();
    const std::uint8_t state = process.buttonLatch[button];
    process.buttonLatch[button] = 0;
    return state;
}

bool TakeFirstLatchedPress(std::uint8_t kind)
{
    SessionLockGuard guard(ButtonCriticalSection());
    for (BYTE& entry : ProcessSession().buttonLatch) {
        if (entry == kind) {
            entry = 0;
            return true;
        }
    }
    return false;
}

std::u16string TakeButtonsDocument(bool flatbedSource)
{
    std::u16string document = flatbedSource ? u"<Buttons DocumentSource='Flatbed'>\r\n" : u"<Buttons>\r\n";
    SessionLockGuard guard(ButtonCriticalSection());
    ProcessSessionState& process = ProcessSession();
    // One function value serves the whole document, since the latch keeps only the last event's.
    const int function = process.buttonEventFunction;
    for (unsigned n = 0; n < kLatchedButtons; ++n) {
        const BYTE state = process.buttonLatch[n];
        if (state == 0) continue;
        process.buttonLatch[n] = 0;
        document += FormatString(u"<Button ID=\"%d\">\r\n", static_cast<int>(n));
        document += FormatString(u"<Event Function=\"%d\">%s</Event>\r\n", function,
                                 state == kButtonLongPress ? u"Long" : u"Short");
        document += FormatString(u"<XPath><![CDATA[/Scanner/Buttons/List/Item[@ID=\"Button%d\"]]]></XPath>\r\n",
                                 static_cast<int>(n));
        document += u"</Button>\r\n";
    }
    document += u"</Buttons>";
    return document;
}
