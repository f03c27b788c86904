/*
 * Converts text between UTF-16 and the ANSI code page or UTF-8. Both directions take the same
 * course: resolve the code page alias, reject bad arguments, convert the whole input into a
 * temporary string, then either report that string's size or copy it out. The one piece of shared
 * state is the current ANSI code page, which the aliases and the lead-byte test look up at the
 * time of the call.
 */
#include "platform/gdi/code_page.h"

#include <atomic>
#include <cstring>

#include "platform/base/last_error.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/gdi/ansi_decoder.h"
#include "platform/gdi/ansi_encoder.h"

namespace {

// Atomic, so it can be switched while other threads convert. A conversion reads it at most once,
// so a switch halfway through cannot mix two code pages in one result.
std::atomic<UINT> g_ansiCodePage{1252};

// UTF-8 text; it is complete when every U+FFFD of the result was written as
// one in the text (no invalid sequence was replaced).
platform::gdi::DecodedAnsi DecodeUtf8(std::string_view bytes)
{
    platform::gdi::DecodedAnsi decoded;
    decoded.text = platform::Utf8ToUtf16(bytes);
    size_t written = 0;
    // The search moves on 3 bytes per hit, the length of U+FFFD in UTF-8. For the bytes 41 FF,
    // written is 0 and replaced is 1, so the result is incomplete.
    for (size_t at = bytes.find("\xEF\xBF\xBD"); at != std::string_view::npos; at = bytes.find("\xEF\xBF\xBD", at + 3))
        ++written;
    size_t replaced = 0;
    for (const char16_t c : decoded.text) replaced += c == 0xFFFD ? 1 : 0;
    decoded.complete = replaced == written;
    return decoded;
}

}  // namespace

namespace platform {

bool SetAnsiCodePage(UINT codePage)
{
    // Checked before the store, so the variable can hold only 1252 or 932 and an alias resolved
    // from it passes the checks below.
    if (codePage != 1252 && codePage != 932) return false;
    g_ansiCodePage = codePage;
    return true;
}

UINT AnsiCodePage() { return g_ansiCodePage; }

}  // namespace platform

BOOL IsDBCSLeadByte(BYTE testChar) { return platform::gdi::IsLeadByteOf(g_ansiCodePage, testChar) ? TRUE : FALSE; }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int byteCount, LPWSTR wide, int wideCount)
{
    const UINT ansi = g_ansiCodePage;
    if (codePage == CP_ACP || codePage == CP_THREAD_ACP) codePage = ansi;
    // An empty input is an error, not an empty result, so a return of 0 means failure. A null
    // output buffer is accepted only with a count of 0, the size query.
    if ((codePage != 1252 && codePage != 932 && codePage != CP_UTF8) || multiByte == nullptr || byteCount == 0 ||
        byteCount < -1 || wideCount < 0 || (wide == nullptr && wideCount != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((flags & ~(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // With -1, "AB" counts as 3 bytes and the output ends in a zero. With an explicit count no
    // terminator is added.
    const size_t length = byteCount == -1 ? std::strlen(multiByte) + 1 : static_cast<size_t>(byteCount);
    const std::string_view bytes(multiByte, length);
    const platform::gdi::DecodedAnsi decoded = codePage == CP_UTF8 ? DecodeUtf8(bytes)
                                                                   : platform::gdi::DecodeAnsi(bytes, codePage);
    // This comes before the size query, so a strict call fails even when it only asks for the
    // length.
    if (!decoded.complete && (flags & MB_ERR_INVALID_CHARS) != 0) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    const size_t needed = decoded.text.size();
    if (wideCount == 0) return static_cast<int>(needed);
    // The size is compared before anything is copied, so a buffer that is too small is left
    // untouched.
    if (needed > static_cast<size_t>(wideCount)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(wide, decoded.text.data(), needed * sizeof(WCHAR));
    return static_cast<int>(needed);
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wide, int wideCount, LPSTR multiByte, int byteCount, LPCSTR,
                        BOOL* usedDefault)
{
    if (codePage == CP_ACP || codePage == CP_THREAD_ACP) codePage = g_ansiCodePage;
    if ((codePage != 1252 && codePage != 932 && codePage != CP_UTF8) || wide == nullptr || wideCount == 0 ||
        wideCount < -1 || byteCount < 0 || (multiByte == nullptr && byteCount != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t length = wideCount == -1 ? 0 : static_cast<size_t>(wideCount);
    if (wideCount == -1) {
        while (wide[length] != 0) ++length;
        ++length;  // the terminating zero is converted too
    }
    platform::gdi::EncodedAnsi encoded;
    if (codePage == CP_UTF8) {
        encoded.bytes = platform::Utf16ToUtf8(std::u16string_view(wide, length));
    } else {
        encoded = platform::gdi::EncodeAnsi(std::u16string_view(wide, length), codePage);
    }
    // Written before the size query and the buffer check, so it is set in those cases too. For
    // UTF-8 it is FALSE, because that branch fills only the bytes.
    if (usedDefault != nullptr) *usedDefault = encoded.usedDefault ? TRUE : FALSE;
    if (byteCount == 0) return static_cast<int>(encoded.bytes.size());
    if (encoded.bytes.size() > static_cast<size_t>(byteCount)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(multiByte, encoded.bytes.data(), encoded.bytes.size());
    return static_cast<int>(encoded.bytes.size());
}
