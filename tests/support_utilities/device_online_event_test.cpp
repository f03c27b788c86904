// The device-online event's name from a device path.
#include <gtest/gtest.h>

#include "support/devices/device_online_event.h"

namespace {

// The name takes the part from VID_ up to the "#" before the class GUID, in upper case. Each "&"
// becomes "_", while an inner "#" stays. Letter case in the path doesn't matter, and text after
// the GUID is dropped.
TEST(DeviceOnlineEventName, IsTheUpperCaseSegmentBetweenTheMarks)
{
    struct Case {
        std::u16string path;
        std::optional<std::u16string> name;
    };
    const Case cases[] = {
        {u"\\\\?\\usb#vid_4a82&pid_0082#j82s0042#{6bdd1fc6-810f-11d0-bec7-08002be2092f}",
         u"Global\\PYR_VID_4A82_PID_0082#J82S0042_ON"},
        {u"\\\\?\\USB#VID_4A82&PID_0082&MI_00#7&1&0#{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\x",
         u"Global\\PYR_VID_4A82_PID_0082_MI_00#7_1_0_ON"},
        {u"\\\\?\\usb#pid_0082#abc#{6bdd1fc6-810f-11d0-bec7-08002be2092f}", std::nullopt},  // no VID_
        {u"\\\\?\\usb#vid_4a82&pid_0082#abc", std::nullopt},                                // no class mark
        {u"#{6bdd1fc6-810f-11d0-bec7-08002be2092f}#vid_4a82", std::nullopt},                // marks out of order
    };
    // A path without either mark, or with the GUID ahead of VID_, gives nullopt rather than a
    // partial name.
    for (const Case& c : cases) EXPECT_EQ(support::DeviceOnlineEventName(c.path), c.name);
}

}  // namespace
