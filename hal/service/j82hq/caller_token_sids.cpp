/*
 * Opens a token and copies one SID out of its record in steps: ask for the record's size, read the
 * record, copy the SID it points at. The returned bytes are a copy, so they outlive both the
 * record and the token. Every path sets hr, so a caller can test it alone.
 */
#include "hal/service/j82hq/caller_token_sids.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/services/services.h"

namespace {

constexpr DWORD kInvalidSid = 1337;  // ERROR_INVALID_SID

}  // namespace

HANDLE OpenCallerToken()
{
    HANDLE token = nullptr;
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return token;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return token;
    return nullptr;
}

std::vector<BYTE> TokenSid(HANDLE token, TOKEN_INFORMATION_CLASS which, HRESULT& hr)
{
    // Both records begin with the pointer to their SID.
    static_assert(offsetof(TOKEN_USER, User.Sid) == 0 && offsetof(TOKEN_PRIMARY_GROUP, PrimaryGroup) == 0);
    DWORD needed = 0;
    GetTokenInformation(token, which, nullptr, 0, &needed);
    if (needed < sizeof(PSID)) {
        hr = HRESULT_FROM_WIN32(GetLastError());
        return {};
    }
    std::vector<std::uint64_t> record((needed + 7) / 8);
    if (!GetTokenInformation(token, which, record.data(), needed, &needed)) {
        hr = HRESULT_FROM_WIN32(GetLastError());
        return {};
    }
    const auto* first = reinterpret_cast<const BYTE*>(record.data());
    PSID pointer = nullptr;
    // Reading just the leading pointer lets one path serve both record types.
    std::memcpy(&pointer, first, sizeof pointer);
    const auto* sid = static_cast<const BYTE*>(pointer);
    // The SID lies in the record's own buffer: read only what is held.
    if (sid < first || sid >= first + needed) {
        hr = HRESULT_FROM_WIN32(kInvalidSid);
        return {};
    }
    // The copy is bounded by what follows the SID's start: at offset 8 of a 36-byte record, 28
    // bytes.
    std::vector<BYTE> bytes = platform::ReadSid(sid, static_cast<size_t>(first + needed - sid));
    if (bytes.empty() || !IsValidSid(bytes.data())) {
        hr = HRESULT_FROM_WIN32(kInvalidSid);
        return {};
    }
    hr = S_OK;
    return bytes;
}
