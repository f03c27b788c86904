#pragma once

// The version record a module carries, in place of a Windows version
// resource: an ELF section ".j82_version" that the version calls read from
// the file without loading it. Made at build time by
// j82_add_version_info (cmake/J82Build.cmake).
//
// Layout, all numbers little-endian:
//   offset  0  4 bytes   "J82V"
//   offset  4  WORD      layout version, 1
//   offset  6  WORD      number of strings
//   offset  8  13 DWORDs the fixed file information, in VS_FIXEDFILEINFO order
//   offset 60  WORD      language, WORD code page
//   offset 64  strings:  WORD key length, WORD value length (UTF-16 units),
//                        then the key and the value as UTF-16LE
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace platform::version_record {

inline constexpr const char* kSectionName = ".j82_version";
inline constexpr unsigned char kMagic[4] = {'J', '8', '2', 'V'};
inline constexpr std::uint16_t kLayoutVersion = 1;
inline constexpr size_t kFixedInfoOffset = 8;
inline constexpr size_t kFixedInfoWords = 13;
inline constexpr size_t kTranslationOffset = 60;
inline constexpr size_t kHeaderSize = 64;
inline constexpr size_t kMaxRecordSize = 0x10000;
static_assert(kFixedInfoOffset + kFixedInfoWords * 4 == kTranslationOffset);
static_assert(kTranslationOffset + 4 == kHeaderSize);

using StringPair = std::pair<std::u16string_view, std::u16string_view>;

template <size_t Count>
constexpr size_t RecordSize(const std::array<StringPair, Count>& strings)
{
    size_t size = kHeaderSize;
    for (const auto& [key, value] : strings) size += 4 + 2 * (key.size() + value.size());
    return size;
}

struct FixedVersion {
    std::uint32_t fileVersionMS;
    std::uint32_t fileVersionLS;
    std::uint32_t productVersionMS;
    std::uint32_t productVersionLS;
    std::uint32_t fileType;  // 1 program, 2 library
};

template <size_t Size, size_t Count>
constexpr std::array<unsigned char, Size> BuildRecord(const FixedVersion& version, std::uint16_t language,
                                                      std::uint16_t codePage,
                                                      const std::array<StringPair, Count>& strings)
{
    std::array<unsigned char, Size> out{};
    size_t at = 0;
    auto put16 = [&](std::uint32_t v) {
        out[at++] = static_cast<unsigned char>(v & 0xFF);
        out[at++] = static_cast<unsigned char>((v >> 8) & 0xFF);
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    for (unsigned char m : kMagic) out[at++] = m;
    put16(kLayoutVersion);
    put16(static_cast<std::uint16_t>(Count));
    // VS_FIXEDFILEINFO: signature, structure version, file and product
    // versions, flags mask, flags, VOS_NT_WINDOWS32, type, subtype, date.
    const std::uint32_t fixed[kFixedInfoWords] = {0xFEEF04BDu,
                                                  0x00010000u,
                                                  version.fileVersionMS,
                                                  version.fileVersionLS,
                                                  version.productVersionMS,
                                                  version.productVersionLS,
                                                  0x3Fu,
                                                  0,
                                                  0x00040004u,
                                                  version.fileType,
                                                  0,
                                                  0,
                                                  0};
    for (std::uint32_t word : fixed) put32(word);
    put16(language);
    put16(codePage);
    for (const auto& [key, value] : strings) {
        put16(static_cast<std::uint16_t>(key.size()));
        put16(static_cast<std::uint16_t>(value.size()));
        for (char16_t c : key) put16(c);
        for (char16_t c : value) put16(c);
    }
    return out;
}

}  // namespace platform::version_record
