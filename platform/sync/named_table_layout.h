#pragma once

// Internal: the layout of the named-object table, one file in the system
// root that every process of the root maps shared. Numbers are in host byte
// order: only processes of this host map the file, and the layout version in
// the header changes with any change below but one that only appends to the
// table (a table made before it grows, its new bytes zero). Every field but
// the change word is read and written under the table's lock; the change
// word is atomic.
#include <pthread.h>

#include <cstdint>

namespace platform::sync::layout {

constexpr std::uint32_t kMagic = 0x4E32384Au;  // "J82N" read as bytes
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kObjectSlots = 512;
constexpr std::uint32_t kHoldersPerObject = 32;
// MAX_PATH, the longest name Windows takes for these objects.
constexpr std::uint32_t kNameUnits = 260;

enum class ObjectType : std::uint32_t { Free = 0, Event = 1, Semaphore = 2, Mapping = 3 };

// One process holding the object (with handles or mapped views).
struct Holder {
    std::uint32_t pid;         // 0: the entry is unused
    std::uint32_t references;  // stand-ins of the process (one, briefly two)
    std::uint64_t startTime;   // when the process started, in clock ticks after boot
};
static_assert(sizeof(Holder) == 16);

struct Object {
    std::uint32_t type;         // ObjectType; set last when an object is made
    std::uint32_t nameLength;   // UTF-16 units in name
    std::uint64_t serial;       // unique per object made in this table
    std::uint32_t manualReset;  // events
    std::uint32_t signalled;    // events
    std::int32_t count;         // semaphores
    std::int32_t maximum;       // semaphores
    std::uint32_t accessLimit;  // the most an open is granted
    std::uint32_t protection;   // mappings: PAGE_READONLY or PAGE_READWRITE
    std::uint64_t size;         // mappings: bytes
    Holder holders[kHoldersPerObject];
    char16_t name[kNameUnits];
    std::uint8_t reserved[8];
};
static_assert(sizeof(Object) == 1088);

struct Header {
    std::uint32_t magic;  // set last when the file is made
    std::uint32_t version;
    std::uint32_t changeWord;  // futex word: every state change adds one
    std::uint32_t slots;       // kObjectSlots
    std::uint64_t nextSerial;
    std::uint8_t reserved[40];
    // A pthread_mutex_t, process-shared and robust.
    alignas(64) std::uint8_t lock[64];
};
static_assert(sizeof(pthread_mutex_t) <= sizeof(Header::lock));
static_assert(sizeof(Header) == 128);

// The access list an object was made with, beside the object of the same
// slot: it belongs to the object only while the serials match (zero bytes,
// or a list left by a freed object, restrict nothing).
constexpr std::uint32_t kAccessListBytes = 512;
struct AccessList {
    std::uint64_t serial;                 // the object's it is
    std::uint32_t restricted;             // 1: opens get only what the list grants
    std::uint32_t length;                 // bytes of list
    std::uint8_t list[kAccessListBytes];  // the access-control list, Windows layout
};
static_assert(sizeof(AccessList) == 16 + kAccessListBytes);

struct Table {
    Header header;
    Object objects[kObjectSlots];
    // Appended after the first tables: see above.
    AccessList access[kObjectSlots];
};
static_assert(sizeof(Table) == 128 + 1088 * kObjectSlots + sizeof(AccessList) * kObjectSlots);

}  // namespace platform::sync::layout
