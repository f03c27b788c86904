#pragma once

// The launcher's presentation pictures of the scanner: images 0 and 1 of
// bitmap 201 (36 × 36 each, white transparent) and icon 202 at 48 × 48.
#include "platform/gdi/ole_picture.h"

constexpr unsigned IDB_PRESENTATION = 201;
constexpr unsigned IDI_PRESENTATION = 202;

// The picture of index 0 to 2; E_FAIL (no picture) when its resource cannot
// be loaded. The picture owns its icon: releasing it destroys the icon.
HRESULT CreatePresentationPicture(ULONG index, IPicture** picture);
