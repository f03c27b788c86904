#pragma once

// A module's string table, the stand-in for a resource script's STRINGTABLE:
// a static object of the module registers its strings as resources of that
// module, in blocks of sixteen (block n + 1 holds the ids 16n to 16n + 15),
// each string a 16-bit little-endian length and that many UTF-16LE units,
// an absent one length 0. LoadStringW reads them.
//
//     const platform::ModuleStringTable g_strings{{100, u"J82HQ"}};
#include <initializer_list>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/resources.h"

namespace platform {

// The resource type the blocks are registered under.
inline constexpr const char16_t* kStringTableResourceType = u"STRING";

class ModuleStringTable {
public:
    ModuleStringTable(std::initializer_list<std::pair<unsigned, std::u16string_view>> strings)
    {
        std::map<unsigned, std::vector<std::u16string_view>> byBlock;
        for (const auto& [id, text] : strings) {
            auto& slots = byBlock[id / 16 + 1];
            slots.resize(16);
            slots[id % 16] = text.substr(0, 0xFFFF);
        }
        for (const auto& [block, slots] : byBlock) {
            std::vector<unsigned char>& bytes = m_blocks[block];
            auto put = [&bytes](unsigned unit) {
                bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
                bytes.push_back(static_cast<unsigned char>(unit >> 8));
            };
            for (const std::u16string_view text : slots) {
                put(static_cast<unsigned>(text.size()));
                for (const char16_t c : text) put(c);
            }
        }
        for (const auto& [block, bytes] : m_blocks) {
            RegisterModuleResource(this, kStringTableResourceType, block, bytes.data(), bytes.size());
        }
    }
    ~ModuleStringTable() { UnregisterModuleResources(this); }
    ModuleStringTable(const ModuleStringTable&) = delete;
    ModuleStringTable& operator=(const ModuleStringTable&) = delete;

private:
    std::map<unsigned, std::vector<unsigned char>> m_blocks;
};

}  // namespace platform
