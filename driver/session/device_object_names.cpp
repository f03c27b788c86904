#include "driver/session/device_object_names.h"

#include "driver/null_acl_attributes.h"

namespace {

char16_t UpperOf(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

std::u16string UpperCaseOf(const std::u16string& text)
{
    std::u16string out = text;
    for (char16_t& c : out) c = UpperOf(c);
    return out;
}

constexpr char16_t kStillImageInterfaceMark[] = u"#{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";

}  // namespace

std::u16string DeviceInstancePart(const std::u16string& devicePath)
{
    // The still-image driver registers its paths in lower case, but callers
    // hand over what they were given: an upper-case path names the same
    // device and must not lose its instance (every device would then share
    // one semaphore).
    const size_t pid = UpperCaseOf(devicePath).find(u"PID_");
    if (pid == std::u16string::npos) return {};
    const size_t first = devicePath.find(u'#', pid);
    if (first == std::u16string::npos) return {};
    const size_t next = devicePath.find(u'#', first + 1);
    return devicePath.substr(first + 1, next == std::u16string::npos ? std::u16string::npos : next - first - 1);
}

std::u16string DeviceOnlineSegment(const std::u16string& devicePath)
{
    const std::u16string upper = UpperCaseOf(devicePath);
    const size_t vid = upper.find(u"VID_");
    const size_t mark = upper.find(kStillImageInterfaceMark);
    if (vid == std::u16string::npos || mark == std::u16string::npos || mark < vid) return {};
    std::u16string segment = upper.substr(vid, mark - vid);
    for (char16_t& c : segment) {
        if (c == u'&') c = u'_';
    }
    return segment;
}

std::u16string DeviceOnlineEventName(const std::u16string& devicePath)
{
    const std::u16string segment = DeviceOnlineSegment(devicePath);
    if (segment.empty()) return {};
    return u"Global\\PYR_" + segment + u"_ON";
}

std::u16string DeviceSemaphoreName(const std::u16string& prefix, const std::u16string& devicePath)
{
    return prefix + DeviceInstancePart(devicePath);
}

std::u16string OldDriverEventName(const std::u16string& prefix, const std::u16string& devicePath)
{
    return prefix + LettersAndDigitsOf(devicePath);
}

std::u16string WakeupEventName(const std::u16string& text, const std::u16string& friendlyName)
{
    std::u16string name = friendlyName;
    const size_t hash = name.find(u'#');
    if (hash != std::u16string::npos) name.erase(hash, 1);
    return text + name;
}

std::u16string ButtonThreadEventName(const std::u16string& devicePath)
{
    return u"Global\\" + LettersAndDigitsOf(devicePath) + u"_ButtonThreadEvent";
}
