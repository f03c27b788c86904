/*
 * Stores the access list written for a file path as a row in a SQLite database under the system
 * root, and builds a Windows descriptor from it when asked. Setting and getting both turn the path
 * into the same host-path key, so a list written under one spelling is found under another.
 * Setting drops inherited entries from an unprotected list before it stores the rest; getting adds
 * the default inherited entries back, so the two steps must stay in balance. The open database is
 * the state the calls share, and it is replaced when the system root changes.
 */
#include "platform/services/file_security.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/base/failure_injection.h"
#include "platform/base/local_memory.h"
#include "platform/base/mutex.h"
#include "platform/base/sqlite_database.h"
#include "platform/base/system_root.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/files/host_files.h"

namespace {

// The primary key on path gives one row per file, which the upsert in SetNamedSecurityInfoW relies
// on. The protected flag has its own column because BuildAcl is given only the entries.
constexpr const char* kFileDaclSchema =
    "CREATE TABLE IF NOT EXISTS file_dacl(path TEXT PRIMARY KEY, dacl BLOB NOT NULL, protected INTEGER NOT NULL);";

// Self-relative descriptor: revision, zero, control (WORD), then the offsets
// of owner, group, system list and list (DWORDs), all little-endian.
constexpr size_t kDescriptorHeader = 20;
constexpr WORD kDaclPresent = 0x0004;
constexpr WORD kDaclProtected = 0x1000;
constexpr WORD kSelfRelative = 0x8000;

std::shared_ptr<platform::SqliteDatabase> FileDaclDatabase()
{
    // Guards the open database, which follows the system root; held while
    // it is opened, which takes no other lock.
    static platform::Mutex lock;
    // Allocated once and not destroyed at exit, so threads still running then can use it. The
    // shared_ptr lets a caller finish with its database after another call has replaced it.
    static auto* current J82_PT_GUARDED_BY(lock) = new std::shared_ptr<platform::SqliteDatabase>();
    const std::string path = platform::SystemRoot() + "/security.db";
    platform::MutexLock guard(lock);
    // A null result is kept too, but the null test makes the next call try to open again.
    if (!*current || (*current)->Path() != path) *current = platform::SqliteDatabase::Open(path, kFileDaclSchema);
    return *current;
}

// The key of a path: its host path, so every spelling of it is one entry.
std::string PathKey(std::u16string_view windowsPath)
{
    // Trailing slashes are cut so that a folder has one key: "/a/b/" becomes "/a/b". The size test
    // keeps the root "/" from becoming empty.
    std::string host = platform::files::HostPathOnDrive(windowsPath);
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    return host;
}

std::vector<platform::AccessEntry> InheritedDefault()
{
    // INHERITED_ACE is the mark by which SetNamedSecurityInfoW recognises these entries and drops
    // them when a caller writes back a list it has read.
    const BYTE flags = INHERITED_ACE | OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    return {
        {ACCESS_ALLOWED_ACE_TYPE, flags, FILE_ALL_ACCESS,
         platform::SidBytes(SECURITY_NT_AUTHORITY, {SECURITY_LOCAL_SYSTEM_RID})},
        {ACCESS_ALLOWED_ACE_TYPE, flags, FILE_ALL_ACCESS,
         platform::SidBytes(SECURITY_NT_AUTHORITY, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS})},
        {ACCESS_ALLOWED_ACE_TYPE, flags, FILE_ALL_ACCESS, platform::CurrentUserSid()},
    };
}

bool Injected(platform::FailurePoint point, DWORD& error) { return platform::TakeInjectedFailure(point, error); }

// Overwrites four bytes in place, lowest first, so out must already reach at + 4. The value 76 is
// written as 4C 00 00 00.
void PutDword(std::vector<BYTE>& out, size_t at, size_t v)
{
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<BYTE>((v >> (8 * i)) & 0xFF);
}

}  // namespace

namespace platform {

// Gives the stored entries without the inherited defaults. A database that does not open, a path
// without a row and bytes that do not parse all give nullopt, which GetNamedSecurityInfoW treats
// as nothing recorded.
std::optional<RecordedFileAccess> RecordedFileAccessOf(std::u16string_view windowsPath)
{
    auto db = FileDaclDatabase();
    if (!db) return std::nullopt;
    // Declared after db and before the statement: destruction runs in reverse, so the statement
    // goes first and the database reference last.
    SqliteTransaction tx(*db, SqliteTransaction::Kind::Read);
    SqliteStatement s(db->Handle(), "SELECT dacl, protected FROM file_dacl WHERE path = ?1");
    s.Bind(1, PathKey(windowsPath));
    if (!s.Step()) return std::nullopt;
    const std::vector<unsigned char> bytes = s.Blob(0);
    // ParseAcl gets a pointer without a length, so a blob too short for the 8-byte list header
    // must be turned away here.
    auto entries = bytes.size() >= 8 ? ParseAcl(bytes.data()) : std::nullopt;
    if (!entries) return std::nullopt;
    return RecordedFileAccess{s.Int(1) != 0, std::move(*entries)};
}

}  // namespace platform

DWORD GetNamedSecurityInfoW(LPCWSTR objectName, SE_OBJECT_TYPE objectType, SECURITY_INFORMATION, PSID* owner,
                            PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* securityDescriptor)
{
    DWORD injected = 0;
    if (Injected(platform::FailurePoint::GetNamedSecurityInfo, injected)) return injected;
    if (objectName == nullptr) return ERROR_INVALID_PARAMETER;
    if (objectType != SE_FILE_OBJECT) return ERROR_NOT_SUPPORTED;
    const std::u16string_view name(objectName, platform::WideLength(objectName));
    // The file itself must exist; a row left from a deleted file is not enough for an answer.
    if (!platform::files::HostExists(PathKey(name))) return ERROR_FILE_NOT_FOUND;

    // A list that is not protected also holds what it inherits.
    const auto recorded = platform::RecordedFileAccessOf(name);
    std::vector<platform::AccessEntry> entries = recorded ? recorded->entries : std::vector<platform::AccessEntry>();
    // Explicit entries come first and inherited ones after them, the order Windows uses. One
    // stored entry gives a list of four when unprotected and of one when protected; a path without
    // a record gets the three defaults.
    if (!recorded || !recorded->isProtected) {
        for (auto& inherited : InheritedDefault()) entries.push_back(std::move(inherited));
    }
    const std::vector<BYTE> list = platform::BuildAcl(entries);
    const std::vector<BYTE> user = platform::CurrentUserSid();

    std::vector<BYTE> descriptor(kDescriptorHeader, 0);
    // Each offset is the size just before its part is appended. With a 28-byte user SID the owner
    // is at 20, the group at 48 and the list at 76.
    const size_t ownerAt = descriptor.size();
    descriptor.insert(descriptor.end(), user.begin(), user.end());
    const size_t groupAt = descriptor.size();
    descriptor.insert(descriptor.end(), user.begin(), user.end());
    const size_t listAt = descriptor.size();
    descriptor.insert(descriptor.end(), list.begin(), list.end());
    // An unprotected list gives 0x8004, a protected one 0x9004, stored below as the bytes 04 90.
    WORD control = kSelfRelative | kDaclPresent;
    if (recorded && recorded->isProtected) control |= kDaclProtected;
    descriptor[0] = 1;
    descriptor[2] = static_cast<BYTE>(control & 0xFF);
    descriptor[3] = static_cast<BYTE>(control >> 8);
    PutDword(descriptor, 4, ownerAt);
    PutDword(descriptor, 8, groupAt);
    // Offset zero means that the descriptor has no system list.
    PutDword(descriptor, 12, 0);
    PutDword(descriptor, 16, listAt);

    auto* block = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, descriptor.size()));
    if (block == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    std::memcpy(block, descriptor.data(), descriptor.size());
    // The pointers must lead into the block, since the vector is gone when the call returns.
    if (owner != nullptr) *owner = block + ownerAt;
    if (group != nullptr) *group = block + groupAt;
    if (dacl != nullptr) *dacl = reinterpret_cast<PACL>(block + listAt);
    if (sacl != nullptr) *sacl = nullptr;
    if (securityDescriptor != nullptr) {
        *securityDescriptor = block;
    } else {
        // Without the descriptor the caller could never free it; Windows
        // asks for it whenever a part is wanted.
        LocalFree(block);
        if (owner != nullptr || group != nullptr || dacl != nullptr) return ERROR_INVALID_PARAMETER;
    }
    return ERROR_SUCCESS;
}

DWORD SetNamedSecurityInfoW(LPWSTR objectName, SE_OBJECT_TYPE objectType, SECURITY_INFORMATION securityInfo, PSID, PSID,
                            PACL dacl, PACL)
{
    DWORD injected = 0;
    if (Injected(platform::FailurePoint::SetNamedSecurityInfo, injected)) return injected;
    if (objectName == nullptr) return ERROR_INVALID_PARAMETER;
    if (objectType != SE_FILE_OBJECT) return ERROR_NOT_SUPPORTED;
    const std::u16string_view name(objectName, platform::WideLength(objectName));
    const std::string key = PathKey(name);
    if (!platform::files::HostExists(key)) return ERROR_FILE_NOT_FOUND;
    // A call that changes only the owner or group succeeds here and leaves the stored list as it
    // was.
    if ((securityInfo & DACL_SECURITY_INFORMATION) == 0) return ERROR_SUCCESS;
    std::vector<platform::AccessEntry> entries;
    if (dacl != nullptr) {
        // Parsing comes before the database is touched, so a malformed list leaves the earlier row
        // in place.
        auto parsed = platform::ParseAcl(dacl);
        if (!parsed) return ERROR_INVALID_ACL;
        entries = std::move(*parsed);
    }
    // Without protection the list takes again what the parent passes on:
    // only its explicit entries are kept.
    const bool isProtected = (securityInfo & PROTECTED_DACL_SECURITY_INFORMATION) != 0;
    // Without this step a read followed by a write would double the defaults: the three inherited
    // entries would be stored, then three more added on the next read. A protected list keeps
    // entries marked as inherited, because nothing is added to it later.
    if (!isProtected) {
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const platform::AccessEntry& e) { return (e.flags & INHERITED_ACE) != 0; }),
                      entries.end());
    }
    const std::vector<BYTE> bytes = platform::BuildAcl(entries);
    auto db = FileDaclDatabase();
    if (!db) return ERROR_CANTWRITE;
    platform::SqliteTransaction tx(*db, platform::SqliteTransaction::Kind::Write);
    // The update replaces both columns together, so a new list cannot be paired with the protected
    // flag of the old one.
    platform::SqliteStatement s(db->Handle(),
                                "INSERT INTO file_dacl(path, dacl, protected) VALUES (?1, ?2, ?3) "
                                "ON CONFLICT(path) DO UPDATE SET dacl = excluded.dacl, protected = excluded.protected");
    s.Bind(1, key).BindBlob(2, bytes.data(), bytes.size()).Bind(3, isProtected ? 1 : 0);
    // The chain stops at the first failure, so Commit is not reached after a failed Run.
    if (!tx.Began() || !s.Run() || !tx.Commit()) return ERROR_CANTWRITE;
    return ERROR_SUCCESS;
}
