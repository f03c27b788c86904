/*
 * Maps the table file read-only and makes two passes. The first reports objects that other
 * processes hold and gathers the file names that live mappings account for; the second compares
 * the folder with those names, so it has to come last. A table that cannot be opened or mapped is
 * itself returned as an entry, so a caller that expects an empty list fails.
 */
#include "tests/scan_client/named_leftovers.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "platform/base/system_root.h"
#include "platform/base/wide_string.h"
#include "platform/sync/named_table_layout.h"
#include "platform/sync/sync.h"

namespace scanclienttest {

namespace layout = platform::sync::layout;

std::vector<std::string> NamedObjectsLeftBehind()
{
    // An open of a missing name makes the table drop what dead processes held.
    HANDLE probe = OpenEventW(SYNCHRONIZE, FALSE, u"j82-leftover-probe");
    if (probe != nullptr) CloseHandle(probe);

    std::vector<std::string> left;
    const std::string folder = platform::SystemRoot() + "/named-objects";
    const int file = open((folder + "/table").c_str(), O_RDONLY);
    // Every run of the stack names objects, so the table is there.
    if (file < 0) return {"the named-object table cannot be opened"};
    void* mapped = mmap(nullptr, sizeof(layout::Table), PROT_READ, MAP_SHARED, file, 0);
    close(file);
    if (mapped == MAP_FAILED) return {"the named-object table cannot be read"};
    const auto* table = static_cast<const layout::Table*>(mapped);
    const std::uint32_t self = static_cast<std::uint32_t>(getpid());
    std::set<std::string> mappingFiles;
    for (const layout::Object& object : table->objects) {
        if (object.type == static_cast<std::uint32_t>(layout::ObjectType::Free)) continue;
        // The stored length is capped at the array's size, so the copy cannot read past the name
        // field.
        const std::u16string name(object.name, std::min<std::uint32_t>(object.nameLength, layout::kNameUnits));
        if (object.type == static_cast<std::uint32_t>(layout::ObjectType::Mapping)) {
            // Recorded whoever holds the object: a mapping with serial 7 accounts for the file
            // "mapping-7".
            mappingFiles.insert("mapping-" + std::to_string(object.serial));
        }
        for (const layout::Holder& holder : object.holders) {
            if (holder.pid != 0 && holder.pid != self) {
                left.push_back(platform::Utf16ToUtf8(name) + " (held by process " + std::to_string(holder.pid) + ")");
                // One entry an object, naming the first foreign holder found, however many there
                // are.
                break;
            }
        }
    }
    munmap(mapped, sizeof(layout::Table));
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // rfind from position 0 is a prefix test, so the table file itself is passed over.
        if (name.rfind("mapping-", 0) == 0 && mappingFiles.count(name) == 0) left.push_back(name + " (no object)");
    }
    return left;
}

}  // namespace scanclienttest
