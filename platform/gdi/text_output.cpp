/*
 * Measures text and draws it into the bitmap of a device context. The text calls check their
 * arguments, bring the text to UTF-16 and pass it to MeasureText or DrawTextAt, which copy the
 * context's state with TakeState and leave the layout to LayOutText; GetCharWidth32W asks the font
 * directly. Drawing turns the upright dots one by one in PlaceDot.
 */
#include "platform/gdi/text_output.h"

#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/win_errors.h"
#include "platform/gdi/ansi_decoder.h"
#include "platform/gdi/code_page.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/upright_text.h"

namespace {

using platform::gdi::DeviceContextState;
using platform::gdi::InkDot;
using platform::gdi::MonoBitmap;

// The device context's state, taken under its lock; false with the last error
// set when the handle or its font cannot serve text.
bool TakeState(HDC dc, DeviceContextState& state)
{
    const auto context = platform::gdi::FindDeviceContext(dc);
    if (context == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    {
        // The lock covers only the copy, so layout works from the copied state without holding the
        // context's mutex.
        platform::MutexLock lock(context->mutex);
        state = context->state;
    }
    if (state.font == nullptr || state.font->instance == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    return true;
}

bool CheckText(const void* text, int count)
{
    // A null text is accepted with a count of 0 and then counts as empty text.
    if (count < 0 || (text == nullptr && count > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

bool CheckExtentArguments(const void* text, int count, const SIZE* size)
{
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return CheckText(text, count);
}

std::u16string_view WideView(LPCWSTR text, int count)
{
    return count == 0 ? std::u16string_view() : std::u16string_view(text, static_cast<size_t>(count));
}

std::u16string DecodeNarrow(LPCSTR text, int count)
{
    if (count == 0) return {};
    return platform::gdi::DecodeAnsi(std::string_view(text, static_cast<size_t>(count)), platform::AnsiCodePage()).text;
}

// Where the upright dot (u, v) lands for an escapement, about (x, y).
void PlaceDot(MonoBitmap& bitmap, LONG escapement, long long x, long long y, int u, int v, int index)
{
    // A dot is a unit square, so a turn that reverses an axis needs the extra -1 to name the
    // square's top-left corner again. With (x, y) = (10, 20), u = 3 and v = 2, escapement 900
    // gives (12, 16), 1800 gives (6, 17) and 2700 gives (7, 23). Other escapements draw upright.
    switch (escapement) {
    case 900: bitmap.Put(x + v, y - u - 1, index); break;
    case 1800: bitmap.Put(x - u - 1, y - v - 1, index); break;
    case 2700: bitmap.Put(x - v - 1, y + u, index); break;
    default: bitmap.Put(x + u, y + v, index); break;
    }
}

BOOL DrawTextAt(HDC dc, int x, int y, std::u16string_view text)
{
    DeviceContextState state;
    if (!TakeState(dc, state)) return FALSE;
    const platform::gdi::FontRequest& request = state.font->request;
    const platform::gdi::UprightText laidOut =
        platform::gdi::LayOutText(*state.font->instance, text, request.underline, true);
    MonoBitmap& bitmap = state.bitmap->bitmap;
    // The background goes first; filled after the ink, it would cover the glyphs.
    if (state.backgroundMode == OPAQUE) {
        const int background = bitmap.IndexNearest(state.backgroundColor);
        for (int v = 0; v < laidOut.height; ++v) {
            for (int u = 0; u < laidOut.width; ++u) PlaceDot(bitmap, request.escapement, x, y, u, v, background);
        }
    }
    const int ink = bitmap.IndexNearest(state.textColor);
    for (const InkDot& dot : laidOut.ink) PlaceDot(bitmap, request.escapement, x, y, dot.column, dot.row, ink);
    return TRUE;
}

BOOL MeasureText(HDC dc, std::u16string_view text, SIZE* size)
{
    DeviceContextState state;
    if (!TakeState(dc, state)) return FALSE;
    // The underline is left out because it adds ink but no width or height.
    const platform::gdi::UprightText laidOut = platform::gdi::LayOutText(*state.font->instance, text, false, false);
    size->cx = laidOut.width;
    size->cy = laidOut.height;
    return TRUE;
}

}  // namespace

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size)
{
    if (!CheckExtentArguments(text, count, size)) return FALSE;
    return MeasureText(dc, WideView(text, count), size);
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size)
{
    if (!CheckExtentArguments(text, count, size)) return FALSE;
    // The decoded string is a temporary that lives until MeasureText returns, so the view made
    // from it stays valid for the whole call.
    return MeasureText(dc, DecodeNarrow(text, count), size);
}

BOOL GetCharWidth32W(HDC dc, UINT first, UINT last, INT* widths)
{
    if (widths == nullptr || last < first) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DeviceContextState state;
    if (!TakeState(dc, state)) return FALSE;
    // The end test sits after the store because last may be 0xFFFFFFFF, where a condition of code
    // <= last would hold for every value. The array needs last - first + 1 entries: codes 65 to 67
    // fill widths[0] to widths[2].
    for (UINT code = first;; ++code) {
        widths[code - first] = state.font->instance->RenderGlyph(code, 0, nullptr);
        if (code == last) break;
    }
    return TRUE;
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count)
{
    if (!CheckText(text, count)) return FALSE;
    return DrawTextAt(dc, x, y, WideView(text, count));
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count)
{
    if (!CheckText(text, count)) return FALSE;
    return DrawTextAt(dc, x, y, DecodeNarrow(text, count));
}
