/*
 * Reads the version record from a module's ELF section, repacks it as a self-contained block and
 * answers queries against that block. BlockOf finds the file, has ParseRecord check and decode the
 * little-endian record, then has BuildBlock lay it out in native byte order with terminated
 * strings. A caller asks for the size, has a buffer of at least that size filled, then queries the
 * buffer. The size and fill calls each read the file afresh, and no state is kept between calls
 * apart from the last error.
 */
#include "platform/files/version_info.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/files/elf_section.h"
#include "platform/files/host_files.h"
#include "platform/files/module_paths.h"
#include "platform/files/version_record.h"

namespace {

namespace record = platform::version_record;

// Both texts are held without a terminating zero; BuildBlock adds one to each.
struct VersionStrings {
    std::u16string key;
    std::u16string value;
};

struct ParsedRecord {
    std::uint32_t fixed[record::kFixedInfoWords];
    std::uint16_t language;
    std::uint16_t codePage;
    std::vector<VersionStrings> strings;
};

// Does no bounds check, so callers must have proved that at + bytes lies inside b. The bytes 34 12
// read as 0x1234.
std::uint32_t Le(const std::vector<unsigned char>& b, size_t at, size_t bytes)
{
    std::uint32_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
    return v;
}

std::optional<ParsedRecord> ParseRecord(const std::vector<unsigned char>& bytes)
{
    // Once this size check passes, the fixed words and the translation, which end at offset 64,
    // can be read unchecked.
    if (bytes.size() < record::kHeaderSize || std::memcmp(bytes.data(), record::kMagic, 4) != 0) return std::nullopt;
    if (Le(bytes, 4, 2) != record::kLayoutVersion) return std::nullopt;
    ParsedRecord out{};
    const size_t count = Le(bytes, 6, 2);
    for (size_t i = 0; i < record::kFixedInfoWords; ++i) out.fixed[i] = Le(bytes, record::kFixedInfoOffset + 4 * i, 4);
    out.language = static_cast<std::uint16_t>(Le(bytes, record::kTranslationOffset, 2));
    out.codePage = static_cast<std::uint16_t>(Le(bytes, record::kTranslationOffset + 2, 2));
    size_t at = record::kHeaderSize;
    // Moves at past what it read, so the key must be taken before the value.
    auto text = [&](size_t units) {
        std::u16string s;
        for (size_t k = 0; k < units; ++k) s += static_cast<char16_t>(Le(bytes, at + 2 * k, 2));
        at += 2 * units;
        return s;
    };
    for (size_t i = 0; i < count; ++i) {
        // at never passes the end of bytes, so this subtraction cannot wrap; the check below keeps
        // that true for the next round.
        if (bytes.size() - at < 4) return std::nullopt;
        const size_t keyUnits = Le(bytes, at, 2);
        const size_t valueUnits = Le(bytes, at + 2, 2);
        at += 4;
        // One string running past the end rejects the whole record, not just that string.
        if (bytes.size() - at < 2 * (keyUnits + valueUnits)) return std::nullopt;
        VersionStrings s;
        s.key = text(keyUnits);
        s.value = text(valueUnits);
        out.strings.push_back(std::move(s));
    }
    return out;
}

// The block handed to callers, in this process's memory:
//   0 DWORD total size, 4 "J82B", 8 VS_FIXEDFILEINFO, 60 WORD language,
//   62 WORD code page, 64 DWORD string count, 68 strings: WORD key units,
//   WORD value units, key and value each with a terminating zero, padded
//   to four bytes.
constexpr unsigned char kBlockMagic[4] = {'J', '8', '2', 'B'};
constexpr size_t kBlockFixedAt = 8;
constexpr size_t kBlockTranslationAt = 60;
constexpr size_t kBlockCountAt = 64;
constexpr size_t kBlockStringsAt = 68;
// The structure is copied in whole, so a change in its size would overwrite the translation words
// behind it.
static_assert(kBlockFixedAt + sizeof(VS_FIXEDFILEINFO) == kBlockTranslationAt);

// Rounds up to a multiple of four: a key of 3 units and a value of 2 need 4 + 2 * (4 + 3) = 18
// bytes and take 20.
size_t Padded(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

// Sizes the block first and then fills it. The entry size formula here, in the fill loop and in
// VerQueryValueW must stay the same, or the walk over the strings loses its place.
std::vector<unsigned char> BuildBlock(const ParsedRecord& r)
{
    size_t size = kBlockStringsAt;
    for (const auto& s : r.strings) size += Padded(4 + 2 * (s.key.size() + 1 + s.value.size() + 1));
    // The zero fill supplies the padding bytes between entries.
    std::vector<unsigned char> block(size, 0);
    auto put = [&](size_t at, const void* p, size_t n) { std::memcpy(&block[at], p, n); };
    const auto total = static_cast<std::uint32_t>(size);
    put(0, &total, 4);
    put(4, kBlockMagic, 4);
    VS_FIXEDFILEINFO fixed{r.fixed[0], r.fixed[1], r.fixed[2], r.fixed[3],  r.fixed[4],  r.fixed[5], r.fixed[6],
                           r.fixed[7], r.fixed[8], r.fixed[9], r.fixed[10], r.fixed[11], r.fixed[12]};
    put(kBlockFixedAt, &fixed, sizeof fixed);
    put(kBlockTranslationAt, &r.language, 2);
    put(kBlockTranslationAt + 2, &r.codePage, 2);
    const auto count = static_cast<std::uint32_t>(r.strings.size());
    put(kBlockCountAt, &count, 4);
    size_t at = kBlockStringsAt;
    for (const auto& s : r.strings) {
        const auto keyUnits = static_cast<std::uint16_t>(s.key.size());
        const auto valueUnits = static_cast<std::uint16_t>(s.value.size());
        put(at, &keyUnits, 2);
        put(at + 2, &valueUnits, 2);
        // Copies one unit more than the size, which takes in the terminating zero that c_str
        // guarantees.
        put(at + 4, s.key.c_str(), 2 * (s.key.size() + 1));
        put(at + 4 + 2 * (s.key.size() + 1), s.value.c_str(), 2 * (s.value.size() + 1));
        at += Padded(4 + 2 * (s.key.size() + 1 + s.value.size() + 1));
    }
    return block;
}

// A name with a path is tried as a host file first and goes to the module search only when no such
// file exists. A bare name goes straight to the search, with the caller's address passed along.
std::string FileOf(LPCWSTR fileName, const void* caller)
{
    const std::u16string_view name(fileName, platform::WideLength(fileName));
    if (platform::files::IsBareName(name)) return platform::files::ResolveModuleFile(name, caller);
    const std::string host = platform::files::HostPathOnDrive(name);
    if (platform::files::HostIsFile(host)) return host;
    return platform::files::ResolveModuleFile(name, caller);
}

// The block of a file; empty (last error set) when it has none.
std::vector<unsigned char> BlockOf(LPCWSTR fileName, const void* caller)
{
    if (fileName == nullptr || fileName[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    const std::string host = FileOf(fileName, caller);
    if (host.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return {};
    }
    const auto bytes = platform::files::ReadElfSection(host, record::kSectionName, record::kMaxRecordSize);
    // A missing section and a malformed record end in the same error.
    const auto parsed = bytes ? ParseRecord(*bytes) : std::nullopt;
    if (!parsed) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return {};
    }
    return BuildBlock(*parsed);
}

// A number of the block, written by BuildBlock in this process's order.
std::uint32_t BlockNumber(LPCVOID block, size_t at, size_t bytes = 4)
{
    // Starts at zero so that a two-byte read leaves no stray upper bytes. The copy also avoids any
    // alignment demand on the caller's buffer.
    std::uint32_t out = 0;
    std::memcpy(&out, static_cast<const unsigned char*>(block) + at, bytes);
    return out;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle)
{
    if (handle != nullptr) *handle = 0;
    // The return address has to be taken here, in the exported function; inside a helper it would
    // point into this library instead of at the caller. A failed lookup gives an empty block and
    // so size 0.
    return static_cast<DWORD>(BlockOf(fileName, __builtin_return_address(0)).size());
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD size, LPVOID data)
{
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::vector<unsigned char> block = BlockOf(fileName, __builtin_return_address(0));
    if (block.empty()) return FALSE;
    // Checked before the copy, so a short buffer is left untouched. In a larger one the bytes past
    // the block keep their old content.
    if (size < block.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(data, block.data(), block.size());
    return TRUE;
}

// Answers with a pointer into the caller's block, not a copy, so the result lasts only as long as
// that buffer. The length is in bytes for the fixed information and the translation, but in
// characters for a string.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length)
{
    if (block == nullptr || subBlock == nullptr || buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* bytes = static_cast<const unsigned char*>(block);
    const std::uint32_t total = BlockNumber(block, 0);
    if (std::memcmp(bytes + 4, kBlockMagic, 4) != 0 || total < kBlockStringsAt) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    auto answer = [&](size_t at, UINT units) {
        *buffer = const_cast<unsigned char*>(bytes + at);
        if (length != nullptr) *length = units;
        return TRUE;
    };
    const std::u16string query(subBlock, platform::WideLength(subBlock));
    if (query.empty() || query == u"\\") return answer(kBlockFixedAt, sizeof(VS_FIXEDFILEINFO));
    if (platform::EqualNoCase(query, u"\\VarFileInfo\\Translation")) return answer(kBlockTranslationAt, 4);

    const std::u16string prefix = u"\\StringFileInfo\\";
    // The prefix has 16 characters, the language and code page digits fill 16 to 23, a backslash
    // stands at 24 and the name starts at 25. The size test therefore demands a name of at least
    // one character.
    if (query.size() > prefix.size() + 9 && platform::EqualNoCase(query.substr(0, prefix.size()), prefix) &&
        query[prefix.size() + 8] == u'\\') {
        const std::uint32_t language = BlockNumber(block, kBlockTranslationAt, 2);
        const std::uint32_t codePage = BlockNumber(block, kBlockTranslationAt + 2, 2);
        char wanted[16];
        // Language 0x0409 with code page 0x04B0 gives "040904b0". A query for another pair finds
        // nothing, as the block holds a single translation.
        std::snprintf(wanted, sizeof wanted, "%04x%04x", language, codePage);
        const std::u16string key = query.substr(prefix.size() + 9);
        if (platform::EqualNoCase(query.substr(prefix.size(), 8), platform::Utf8ToUtf16(wanted))) {
            const std::uint32_t count = BlockNumber(block, kBlockCountAt);
            size_t at = kBlockStringsAt;
            // at stays within total because an entry is stepped over only after it was found to
            // fit, so total - at cannot wrap.
            for (std::uint32_t i = 0; i < count && total - at >= 4; ++i) {
                const std::uint32_t keyUnits = BlockNumber(block, at, 2);
                const std::uint32_t valueUnits = BlockNumber(block, at + 2, 2);
                const size_t entry = Padded(4 + 2 * (keyUnits + 1 + valueUnits + 1));
                if (total - at < entry) break;
                std::u16string name(keyUnits, u'\0');
                std::memcpy(name.data(), bytes + at + 4, 2 * keyUnits);
                // The first matching name wins when a key occurs twice. The added unit counts the
                // terminating zero, so an empty value has length 1.
                if (platform::EqualNoCase(name, key)) return answer(at + 4 + 2 * (keyUnits + 1), valueUnits + 1);
                at += entry;
            }
        }
    }
    *buffer = nullptr;
    // Reached for an unknown query, a missing string or an entry that does not fit; the outputs
    // are cleared so no old pointer is mistaken for an answer.
    if (length != nullptr) *length = 0;
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
}
