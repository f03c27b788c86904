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
