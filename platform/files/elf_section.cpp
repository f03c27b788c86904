/*
 * Finds a section by name in a 64-bit little-endian ELF file and copies its bytes out, reading
 * with pread instead of mapping the file. The lookup goes from the fixed header to the section
 * table, from there to the section that holds the names, then over the entries until a name
 * matches. File bounds reads by the size seen when it was opened, so an offset or size in the
 * headers that points outside the file ends the lookup with nullopt.
 */
#include "platform/files/elf_section.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace platform::files {

namespace {

// ELF64 header fields used here (offsets of the 64-bit format).
constexpr size_t kHeaderSize = 64;
constexpr size_t kSectionTableOffsetAt = 0x28;  // e_shoff, 8 bytes
constexpr size_t kSectionEntrySizeAt = 0x3A;    // e_shentsize, 2 bytes
constexpr size_t kSectionCountAt = 0x3C;        // e_shnum, 2 bytes
constexpr size_t kNamesIndexAt = 0x3E;          // e_shstrndx, 2 bytes
// Section header fields.
constexpr size_t kSectionEntrySize = 64;
constexpr size_t kNameAt = 0x00;      // sh_name, 4 bytes
constexpr size_t kTypeAt = 0x04;      // sh_type, 4 bytes
constexpr size_t kOffsetAt = 0x18;    // sh_offset, 8 bytes
constexpr size_t kSizeAt = 0x20;      // sh_size, 8 bytes
constexpr std::uint32_t kNoBits = 8;  // SHT_NOBITS
constexpr size_t kMaxNamesSize = 1 << 20;

// Adds up the bytes with the lowest first, so 0x34 0x12 gives 0x1234 whatever the host's byte
// order. The pointer needs no alignment; bytes must be at most 8, or the shift would exceed the
// 64-bit result.
std::uint64_t ReadLe(const unsigned char* p, size_t bytes)
{
    std::uint64_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return v;
}

class File {
public:
    explicit File(const std::string& path) : m_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        struct stat st {};
        // A failed open, or a path that is not a regular file, leaves the size at 0, so the
        // 64-byte header read fails and the caller needs no separate check.
        if (m_fd >= 0 && fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode)) m_size = static_cast<std::uint64_t>(st.st_size);
    }
    ~File()
    {
        if (m_fd >= 0) close(m_fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Exactly size bytes at offset, all inside the file.
    bool Read(std::uint64_t offset, size_t size, std::vector<unsigned char>& out) const
    {
        // Comparing with the remainder avoids a wrapping offset + size. In a 100-byte file, 20
        // bytes at offset 90 fail because 20 > 10.
        if (m_fd < 0 || offset > m_size || size > m_size - offset) return false;
        out.resize(size);
        size_t done = 0;
        while (done < size) {
            const ssize_t n = pread(m_fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
            // pread may return fewer bytes than asked, hence the loop; 0 here means the file
            // became shorter after its size was taken.
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

private:
    int m_fd;
    std::uint64_t m_size = 0;
};

}  // namespace

std::optional<std::vector<unsigned char>> ReadElfSection(const std::string& hostPath, const std::string& name,
                                                         size_t maxSize)
{
    const File file(hostPath);
    std::vector<unsigned char> header;
    if (!file.Read(0, kHeaderSize, header)) return std::nullopt;
    const bool elf64Le = header[0] == 0x7F && header[1] == 'E' && header[2] == 'L' && header[3] == 'F' &&
                         header[4] == 2 /* 64-bit */ && header[5] == 1 /* little-endian */;
    if (!elf64Le) return std::nullopt;
    const std::uint64_t tableOffset = ReadLe(&header[kSectionTableOffsetAt], 8);
    const size_t entrySize = static_cast<size_t>(ReadLe(&header[kSectionEntrySizeAt], 2));
    const size_t count = static_cast<size_t>(ReadLe(&header[kSectionCountAt], 2));
    const size_t namesIndex = static_cast<size_t>(ReadLe(&header[kNamesIndexAt], 2));
    // The entry size read from the file is the stride and may exceed 64, but a smaller one would
    // put the fields read below outside their entry. The index check keeps entry(namesIndex)
    // inside the table.
    if (entrySize < kSectionEntrySize || count == 0 || namesIndex >= count) return std::nullopt;

    std::vector<unsigned char> table;
    if (!file.Read(tableOffset, entrySize * count, table)) return std::nullopt;
    auto entry = [&](size_t i) { return &table[i * entrySize]; };

    const unsigned char* namesEntry = entry(namesIndex);
    const std::uint64_t namesSize = ReadLe(namesEntry + kSizeAt, 8);
    if (namesSize > kMaxNamesSize) return std::nullopt;
    std::vector<unsigned char> names;
    if (!file.Read(ReadLe(namesEntry + kOffsetAt, 8), static_cast<size_t>(namesSize), names)) return std::nullopt;

    for (size_t i = 0; i < count; ++i) {
        const unsigned char* e = entry(i);
        const std::uint64_t nameAt = ReadLe(e + kNameAt, 4);
        if (nameAt >= names.size()) continue;
        size_t end = static_cast<size_t>(nameAt);
        while (end < names.size() && names[end] != 0) ++end;
        if (end == names.size()) continue;  // not terminated inside the table
        const std::string found(reinterpret_cast<const char*>(names.data()) + nameAt, end - nameAt);
        if (found != name) continue;
        // Such a section occupies no bytes in the file, so its offset and size describe nothing
        // that could be read.
        if (ReadLe(e + kTypeAt, 4) == kNoBits) return std::nullopt;
        const std::uint64_t size = ReadLe(e + kSizeAt, 8);
        // Checked before Read, which allocates the whole size at once. A section of size 0 gives
        // an empty vector, not nullopt.
        if (size > maxSize) return std::nullopt;
        std::vector<unsigned char> bytes;
        if (!file.Read(ReadLe(e + kOffsetAt, 8), static_cast<size_t>(size), bytes)) return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

}  // namespace platform::files
