#pragma once

// Internal: reads one named section of an ELF file (64-bit little-endian,
// the host's format) without loading it.
#include <optional>
#include <string>
#include <vector>

namespace platform::files {

// The section's bytes; nothing when the file is not such an ELF file, has
// no such section, or the section is larger than maxSize.
std::optional<std::vector<unsigned char>> ReadElfSection(const std::string& hostPath, const std::string& name,
                                                         size_t maxSize);

}  // namespace platform::files
