/*
 * Checks the names of the system objects that sessions derive from a scanner's interface path, and
 * the online check built on one of them. The name tests compare plain text results. The last test
 * creates the service's event itself and watches the check follow its state.
 */
#include <gtest/gtest.h>

#include "driver/session/device_object_names.h"
#include "driver/session_hooks.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"
#include "support/devices/device_online_event.h"

namespace {

constexpr char16_t kLower[] = u"\\\\?\\usb#vid_4a82&pid_0082#sim82000001#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
constexpr char16_t kUpper[] = u"\\\\?\\USB#VID_4A82&PID_0082#SIM82000002#{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";

TEST(SessionObjectNames, InstancePartIsFoundInEitherCase)
{
    // The instance part runs from the # behind the pid field to the next # or the end of the text,
    // and keeps its letter case. Without a pid field, or with nothing behind it, the result is
    // empty.
    struct Row {
        const char16_t* path;
        const char16_t* instance;
    } rows[] = {
        {kLower, u"sim82000001"},
        {kUpper, u"SIM82000002"},
        {u"\\\\?\\usb#vid_4a82&PID_0082#Mixed&1#{x}", u"Mixed&1"},
        {u"\\\\?\\usb#vid_4a82&pid_0082#last", u"last"},
        {u"\\\\?\\usb#vid_4a82&pid_0082", u""},
        {u"\\\\?\\usb#vid_4a82#nopid#{x}", u""},
        {u"", u""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(DeviceInstancePart(r.path), r.instance) << platform::Utf16ToUtf8(r.path);
    }
    // Two upper-case paths of two scanners never share a semaphore.
    const std::u16string other = u"\\\\?\\USB#VID_4A82&PID_0082#SIM82000003#{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";
    // If the upper-case pid mark were missed, both instance parts would be empty and the two names
    // equal.
    EXPECT_NE(DeviceSemaphoreName(u"Global\\J82LLD_", kUpper), DeviceSemaphoreName(u"Global\\J82LLD_", other));
    EXPECT_EQ(DeviceSemaphoreName(u"Global\\J82LLD_", kLower), u"Global\\J82LLD_sim82000001");
}

TEST(SessionObjectNames, OtherNamesOfTheDevice)
{
    // Only letters and digits of the path survive: the slashes, #, _, &, braces and hyphen are
    // dropped.
    EXPECT_EQ(OldDriverEventName(u"ZORer2006ACCESS", u"\\\\?\\usb#vid_4a&x{1-2}"), u"ZORer2006ACCESSusbvid4ax12");
    // Just the first # is removed; the second one and the spaces stay.
    EXPECT_EQ(WakeupEventName(u"Global\\J82LLD_WakeupTransaction", u"Stravo #J82 #1"),
              u"Global\\J82LLD_WakeupTransactionStravo J82 #1");
    EXPECT_EQ(ButtonThreadEventName(u"\\\\?\\usb#vid_4a82"), u"Global\\usbvid4a82_ButtonThreadEvent");
}

TEST(DeviceOnlineCheck, OnlineOnlyWhileTheServiceEventIsSetAndTheCheckLeavesItSet)
{
    // The service's event is manual-reset.
    const std::u16string name = *support::DeviceOnlineEventName(kLower);
    EXPECT_FALSE(IsDeviceOnline(kLower)) << "absent";
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    ASSERT_NE(event, nullptr);
    // An event that exists but is not set still means offline.
    EXPECT_FALSE(IsDeviceOnline(kLower)) << "clear";
    ASSERT_TRUE(SetEvent(event));
    EXPECT_TRUE(IsDeviceOnline(kLower)) << "set";
    // A check that reset the event would fail on this second call.
    EXPECT_TRUE(IsDeviceOnline(kLower)) << "still set";
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    // A path without the marks has no event and is offline.
    EXPECT_FALSE(IsDeviceOnline(u"\\\\?\\usb#vid_4a82&pid_0082#sim82000001"));
    CloseHandle(event);
}

}  // namespace
