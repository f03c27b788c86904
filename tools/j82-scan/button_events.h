#pragma once

// The presses of a Buttons document, as the driver hands them out at a
// poll: the button's number, short or long, and the event function the
// scanner sent with them.
#include <string>
#include <vector>

namespace j82scan {

struct ButtonEvent {
    int button = -1;
    std::string press;  // "Short" or "Long"
    int function = 0;
};

// In the document's order; empty when there is no press (or no document).
std::vector<ButtonEvent> ButtonEventsOf(const std::u16string& document);

}  // namespace j82scan
