/*
 * Turns a logical font description into a font handle. CreateFontW only packs its arguments into a
 * LOGFONTW; CreateFontIndirectW normalises and checks the request, opens the font instance and
 * stores both together in the object table. The request is checked before anything is opened, so a
 * refusal leaves nothing to release.
 */
#include "platform/gdi/fonts.h"

#include <cstdlib>

#include "platform/base/last_error.h"
#include "platform/base/win_errors.h"
#include "platform/gdi/gdi_objects.h"

namespace {

constexpr LONG kLargestSize = 512;

}  // namespace

HFONT CreateFontIndirectW(const LOGFONTW* font)
{
    using namespace platform::gdi;
    if (font == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    FontRequest request;
    request.height = font->lfHeight;
    request.width = font->lfWidth;
    // The remainder keeps the sign in C++, so a turn is added and the remainder taken again: -900
    // becomes 2700, and 4500 becomes 900.
    request.escapement = ((font->lfEscapement % 3600) + 3600) % 3600;
    request.weight = font->lfWeight;
    request.underline = font->lfUnderline != 0;
    // The bound matters when a name fills the whole array and has no terminating zero.
    for (size_t i = 0; i < LF_FACESIZE && font->lfFaceName[i] != 0; ++i) request.face.push_back(font->lfFaceName[i]);
    // Signs are dropped for the size test, because negative heights are valid: -512 passes and
    // -513 is refused.
    if (request.escapement % 900 != 0 || std::abs(static_cast<long>(request.height)) > kLargestSize ||
        std::abs(static_cast<long>(request.width)) > kLargestSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<FontInstance> instance = OpenFont(request, error);
    if (instance == nullptr) {
        SetLastError(error);
        return nullptr;
    }
    return static_cast<HFONT>(AddObject(std::make_shared<FontObject>(std::move(request), std::move(instance))));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR faceName)
{
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWidth = width;
    font.lfEscapement = escapement;
    font.lfOrientation = orientation;
    font.lfWeight = weight;
    font.lfItalic = static_cast<BYTE>(italic);
    font.lfUnderline = static_cast<BYTE>(underline);
    font.lfStrikeOut = static_cast<BYTE>(strikeOut);
    font.lfCharSet = static_cast<BYTE>(charSet);
    font.lfOutPrecision = static_cast<BYTE>(outPrecision);
    font.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    font.lfQuality = static_cast<BYTE>(quality);
    font.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // Copies at most LF_FACESIZE - 1 units, so the last one keeps the zero from the initialiser
    // and the name is terminated. A null name leaves the face name empty.
    for (size_t i = 0; faceName != nullptr && i + 1 < LF_FACESIZE && faceName[i] != 0; ++i) {
        font.lfFaceName[i] = faceName[i];
    }
    return CreateFontIndirectW(&font);
}

namespace platform {

std::string DescribeFont(HFONT font)
{
    const auto object = std::static_pointer_cast<gdi::FontObject>(gdi::FindObject(font, gdi::ObjectKind::Font));
    // The stock font has no instance, so it gives the same empty text as a handle that is not a
    // font.
    if (object == nullptr || object->instance == nullptr) return {};
    return object->instance->Describe();
}

}  // namespace platform
