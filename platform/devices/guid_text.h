#pragma once

// Internal: GUIDs as the device tree writes them in key and value names,
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include <optional>
#include <string>

#include "platform/com/guid.h"

namespace platform::devices {

// Upper-case hexadecimal digits, as the setup class keys are named.
std::u16string GuidText(const GUID& guid);
std::u16string LowerGuidText(const GUID& guid);
// Digits of either case; nullopt for any other text.
std::optional<GUID> ParseGuidText(std::u16string_view text);

}  // namespace platform::devices
