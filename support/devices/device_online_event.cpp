/*
 * Builds the event name around the segment cut from a device path; the path is case-folded first,
 * so spellings that differ only in case give one name.
 */
#include "support/devices/device_online_event.h"

#include <algorithm>

#include "platform/base/wide_string.h"

namespace support {

std::optional<std::u16string> DeviceSegmentOf(std::u16string_view devicePath)
{
    static constexpr std::u16string_view kStart = u"VID_";
    static constexpr std::u16string_view kEnd = u"#{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";
    const std::u16string upper = platform::FoldCase(devicePath);
    const std::size_t start = upper.find(kStart);
    const std::size_t end = upper.find(kEnd);
    // An end mark before the start mark must be refused too: end - start would wrap round and
    // substr would take the rest of the path.
    if (start == std::u16string::npos || end == std::u16string::npos || end < start) return std::nullopt;
    // For example, vid_12&pid_34#5&6 ahead of the end mark becomes VID_12_PID_34#5_6.
    std::u16string segment = upper.substr(start, end - start);
    std::replace(segment.begin(), segment.end(), u'&', u'_');
    return segment;
}

std::optional<std::u16string> DeviceOnlineEventName(std::u16string_view devicePath)
{
    const auto segment = DeviceSegmentOf(devicePath);
    if (!segment) return std::nullopt;
    return u"Global\\PYR_" + *segment + u"_ON";
}

}  // namespace support
