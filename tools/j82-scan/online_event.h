#pragma once

// The device-online event of one scanner, created and held set while the
// client works. The HAL service holds it in a full installation; with no
// service running the client stands in for it, so that the driver library
// finds the scanner online.
#include <string>

#include "platform/windows.h"

namespace j82scan {

class HeldOnlineEvent {
public:
    HeldOnlineEvent() = default;
    ~HeldOnlineEvent();
    HeldOnlineEvent(const HeldOnlineEvent&) = delete;
    HeldOnlineEvent& operator=(const HeldOnlineEvent&) = delete;

    // False with the reason when the path names no event or the event
    // cannot be made.
    bool Hold(const std::u16string& devicePath, std::string& error);

private:
    HANDLE m_event = nullptr;
};

}  // namespace j82scan
