#pragma once

// Message boxes. Nothing is shown and nothing waits for a user: each box is
// recorded in the system root (messageboxes.db) with its caption, text and
// style, and answered with the button a user would take to close it at once
// (IDOK, or IDCANCEL / IDNO where the style offers them).
#include <string>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/win_types.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDNO = 7;

extern "C" {
J82_PLATFORM_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
}

namespace platform {

struct RecordedMessageBox {
    std::u16string caption;
    std::u16string text;
    UINT type = 0;
    DWORD processId = 0;
};

// Every box of the system root, oldest first.
J82_PLATFORM_API std::vector<RecordedMessageBox> RecordedMessageBoxes();

}  // namespace platform
