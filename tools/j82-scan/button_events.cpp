/*
 * Turns a Buttons document into a list of presses by asking the XML store for the first Button
 * element, then the second, and so on until an index finds nothing. Each element's texts are
 * converted here, and a button whose ID is not a small decimal number is left out of the list.
 */
#include "tools/j82-scan/button_events.h"

#include <string>

#include "platform/base/wide_string.h"
#include "support/xml/msxml6_store_stl.h"

namespace j82scan {

namespace {

// A decimal number of up to four digits; -1 for anything else.
int SmallNumber(const std::u16string& text)
{
    // Four digits keep the value at 9999 or less, so the sum below cannot overflow.
    if (text.empty() || text.size() > 4) return -1;
    int value = 0;
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

}  // namespace

std::vector<ButtonEvent> ButtonEventsOf(const std::u16string& document)
{
    std::vector<ButtonEvent> events;
    MSXML6StoreSTL store;
    if (document.empty() || !store.ParseXML(document.c_str())) return events;
    for (int index = 1;; ++index) {
        const std::u16string button = u"/Buttons/Button[" + platform::Utf8ToUtf16(std::to_string(index)) + u"]";
        std::u16string id;
        // XPath positions start at 1, and the first one without a match ends the walk.
        if (!store.SetContext(button.c_str())) break;
        ButtonEvent event;
        if (store.GetAttribute(u"ID", id)) event.button = SmallNumber(id);
        const std::u16string pressPath = button + u"/Event";
        std::u16string press;
        std::u16string function;
        if (store.SetContext(pressPath.c_str())) {
            store.GetText(press);
            // A Function that is no number gives -1; a button without an Event keeps 0.
            if (store.GetAttribute(u"Function", function)) event.function = SmallNumber(function);
        }
        event.press = platform::Utf16ToUtf8(press);
        if (event.button >= 0) events.push_back(event);
    }
    return events;
}

}  // namespace j82scan
