/*
 * Turns the driver's buttons document into press flags and a function number, masks them by the
 * DisableButtons bits, and builds the names of the events to set. The steps run in that order: the
 * masks act on the parsed flags, and the names need the button that is left and its function.
 */
#include "hal/service/buttons_document.h"

#include "support/utilities/format_utils.h"
#include "support/xml/msxml6_store_stl.h"

bool ParseButtonsXml(const WCHAR* xml, bool& button1, bool& button2, bool& longPress, int& function)
{
    // The outputs get their defaults before anything can fail, so a null or malformed document
    // reads as no press of function 1.
    function = 1;
    button1 = false;
    button2 = false;
    longPress = false;
    MSXML6StoreSTL store;
    if (xml == nullptr || !store.ParseXML(xml)) return false;
    std::u16string text;
    if (store.SetContext(u"/Buttons/Event")) {
        // An Event directly under Buttons decides the result alone: without Function the parse
        // fails here, even if a Button element follows.
        if (!store.GetAttribute(u"Function", text)) return false;
        function = store.GetAttributeInt(u"Function", 1);
        return true;
    }
    if (!store.SetContext(u"/Buttons/Button") || !store.GetAttribute(u"ID", text)) return false;
    if (text == u"2") {
        button1 = true;
    } else if (text == u"3") {
        button2 = true;
    } else {
        return false;
    }
    if (!store.SetContext(u"/Buttons/Button/Event")) return false;
    bool read = false;
    if (store.GetAttribute(u"Function", text)) {
        function = store.GetAttributeInt(u"Function", 1);
        read = true;
    }
    if (store.GetText(text)) {
        if (text == u"Long") {
            longPress = true;
            read = true;
        } else if (text == u"Short") {
            read = true;
        }
    }
    return read;
}

void ApplyDisableButtons(DWORD disableButtons, ButtonPress& press)
{
    if ((disableButtons & 0x1) != 0) press.button1 = false;
    if ((disableButtons & 0x2) != 0) press.button2 = false;
    // With 0x10000 a long press of button 1 is dropped while a short one passes.
    if (press.longPress && (disableButtons & 0x10000) != 0) press.button1 = false;
    if (press.longPress && (disableButtons & 0x20000) != 0) press.button2 = false;
}

std::u16string LauncherConfigureEventName(const std::u16string& friendlyName)
{
    return FormatString(u"Global\\{%s}!%s!Configure", kLauncherEventClass, friendlyName.c_str());
}

std::u16string LauncherFunctionEventName(const std::u16string& friendlyName, bool duplex, int function)
{
    // The last number keeps the two kinds apart: function 1 gives 0 for SIMPLEX and 9 for DUPLEX,
    // function 3 gives 2 and 11.
    return FormatString(u"Global\\{%s}!%s!%s:F%d!%d", kLauncherEventClass, friendlyName.c_str(),
                        duplex ? u"DUPLEX" : u"SIMPLEX", function, duplex ? function + 8 : function - 1);
}
