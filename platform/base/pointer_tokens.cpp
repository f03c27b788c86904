/*
 * Maps addresses to 32-bit tokens and back. In a 64-bit process both directions share one table
 * under one lock: handing out a new token fills two maps and a release empties both, so the maps
 * mirror each other. In a 32-bit process the conversion is a plain cast and the table stays
 * unused.
 */
#include "platform/base/pointer_tokens.h"
#include "platform/base/mutex.h"

#include <map>
#include <unordered_map>

namespace {

// Tokens lie in a band no small count, flag or marker of a record uses.
constexpr std::uint32_t kFirstToken = 0x00100000;
constexpr std::uint32_t kLastToken = 0x0FFFFFFF;

struct TokenTable {
    // Guards the tokens both ways and the next token; held only to look up, add or remove one.
    platform::Mutex lock;
    std::unordered_map<const void*, std::uint32_t> tokens J82_GUARDED_BY(lock);
    std::unordered_map<std::uint32_t, void*> pointers J82_GUARDED_BY(lock);
    std::uint32_t next J82_GUARDED_BY(lock) = kFirstToken;
};

TokenTable& PointerTokenTable()
{
    // Allocated once and not freed, so tokens still resolve during static destruction.
    static auto* table = new TokenTable();
    return *table;
}

}  // namespace

namespace platform {

std::uint32_t TokenOfPointer(const void* pointer)
{
    if (pointer == nullptr) return 0;
    if constexpr (sizeof(void*) == 4) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
    } else {
        TokenTable& table = PointerTokenTable();
        platform::MutexLock hold(table.lock);
        const auto found = table.tokens.find(pointer);
        if (found != table.tokens.end()) return found->second;
        // The search starts after the token handed out last and wraps from the last to the first,
        // so a released token is not used again until the band has gone round.
        std::uint32_t token = table.next;
        while (table.pointers.count(token) != 0) token = token == kLastToken ? kFirstToken : token + 1;
        table.next = token == kLastToken ? kFirstToken : token + 1;
        table.tokens[pointer] = token;
        table.pointers[token] = const_cast<void*>(pointer);
        return token;
    }
}

void* PointerOfToken(std::uint32_t token)
{
    if (token == 0) return nullptr;
    if constexpr (sizeof(void*) == 4) {
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(token));
    } else {
        TokenTable& table = PointerTokenTable();
        platform::MutexLock hold(table.lock);
        const auto found = table.pointers.find(token);
        return found == table.pointers.end() ? nullptr : found->second;
    }
}

void ReleasePointerToken(std::uint32_t token)
{
    if constexpr (sizeof(void*) == 8) {
        TokenTable& table = PointerTokenTable();
        platform::MutexLock hold(table.lock);
        const auto found = table.pointers.find(token);
        if (found == table.pointers.end()) return;
        // The address must go first, as it is read through the entry that the next line erases.
        table.tokens.erase(found->second);
        table.pointers.erase(found);
    }
}

}  // namespace platform
