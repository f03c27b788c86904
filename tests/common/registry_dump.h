#pragma once

// The registry as text, for golden comparisons: every key below a path, one
// line for the key (as it is to be shown) and one for each of its values,
// keys and values in the registry's order.
//
//     AppID\{...}
//       @ = J82HQ_0003_3                    (strings: the text)
//       STI_ESC = dword:0x00000000
//       LaunchPermission = hex:01 00 04 80 ...
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace j82test {

// Nothing when the key does not open.
void DumpRegistryTree(HKEY root, const std::u16string& path, const std::u16string& shown,
                      std::vector<std::string>& lines);
std::vector<std::string> DumpRegistryTree(HKEY root, const std::u16string& path);

}  // namespace j82test
