#pragma once

// How a property sheet grows to hold a page: from the screen rectangles of
// the tab control (T), the page's widget window (W) and the page window (P),
// and the dialog frame's size.
#include "platform/windows/window_types.h"

struct SheetGrowth {
    bool grows = false;  // the tab control must grow
    LONG tabWidth = 0;   // its new size, when it grows
    LONG tabHeight = 0;
    LONG dx = 0;  // how far its right and bottom edges move
    LONG dy = 0;
};

SheetGrowth ComputeSheetGrowth(const RECT& tab, const RECT& widget, const RECT& page, int frameX, int frameY);
