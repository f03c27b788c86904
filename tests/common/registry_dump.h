#pragma once

// A registry tree as text, for comparing what a registration wrote: the key
// (as shown), then "  name = text" for each of its values ("@" the default
// value), then each subkey the same way, in the order the registry
// enumerates them. Nothing when the key does not exist.
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace j82test {

void DumpRegistryTree(HKEY root, const std::u16string& path, const std::u16string& shown,
                      std::vector<std::string>& lines);

}  // namespace j82test
