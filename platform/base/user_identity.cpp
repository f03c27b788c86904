#include "platform/base/user_identity.h"

#include <unistd.h>

#include <string>

#include "platform/base/wide_string.h"

namespace platform {

namespace {

// The machine part of the stand-in's domain SIDs: fixed, as one installation.
constexpr DWORD kMachine[3] = {3623811015u, 3361044348u, 30300820u};

}  // namespace

void CurrentUserSidParts(DWORD (&parts)[5])
{
    parts[0] = 21;
    parts[1] = kMachine[0];
    parts[2] = kMachine[1];
    parts[3] = kMachine[2];
    parts[4] = 1000 + static_cast<DWORD>(getuid());
}

std::u16string CurrentUserSidText()
{
    DWORD parts[5];
    CurrentUserSidParts(parts);
    std::string text = "S-1-5";
    for (DWORD p : parts) text.append("-").append(std::to_string(p));
    return Utf8ToUtf16(text);
}

}  // namespace platform
