#pragma once

// What the service's button poll reads from the driver's buttons document,
// and the names of the launcher's events it sets.
#include <string>

#include "platform/windows.h"

struct ButtonPress {
    bool button1 = false;
    bool button2 = false;
    bool longPress = false;
    int function = 1;
};

// /Buttons/Event with Function: the function only (no button pressed);
// otherwise /Buttons/Button with ID 2 (button 1) or 3 (button 2), then
// /Buttons/Button/Event with Function and "Long" or "Short". True when a
// function number or a press kind was read.
bool ParseButtonsXml(const WCHAR* xml, bool& button1, bool& button2, bool& longPress, int& function);

// The DisableButtons bits: 0x1 / 0x2 ignore button 1 / 2, 0x10000 /
// 0x20000 ignore them on a long press only.
void ApplyDisableButtons(DWORD disableButtons, ButtonPress& press);

// The launcher adapter's class, without braces, named in every event.
inline constexpr const char16_t* kLauncherEventClass = u"72387F00-6A2E-4E02-809F-A1F58B57F390";

// "Global\{class}!<friendly name>!Configure".
std::u16string LauncherConfigureEventName(const std::u16string& friendlyName);
// "Global\{class}!<friendly name>!SIMPLEX:F<f>!<f-1>" for button 1,
// "...!DUPLEX:F<f>!<f+8>" for button 2.
std::u16string LauncherFunctionEventName(const std::u16string& friendlyName, bool duplex, int function);
