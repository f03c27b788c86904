/*
 * Works out whether a tab control must grow to hold a page's widget, and by how much.
 */
#include "ui/proppages/sheet_sizing.h"

#include <algorithm>

SheetGrowth ComputeSheetGrowth(const RECT& tab, const RECT& widget, const RECT& page, int frameX, int frameY)
{
    const LONG tabWidth = tab.right - tab.left;
    const LONG tabHeight = tab.bottom - tab.top;
    const LONG neededWidth = (widget.right - widget.left) + 12 + (tab.left - page.left) + frameX;
    const LONG neededHeight = (widget.bottom - widget.top) + (tab.top - page.top) + frameY;
    SheetGrowth growth;
    if (neededWidth <= tabWidth && neededHeight <= tabHeight) return growth;
    growth.grows = true;
    // Neither side shrinks: needing 330 by 200 in a 300 by 250 tab gives 330 by 250, dx 30, dy 0.
    growth.tabWidth = std::max(neededWidth, tabWidth);
    growth.tabHeight = std::max(neededHeight, tabHeight);
    growth.dx = growth.tabWidth - tabWidth;
    growth.dy = growth.tabHeight - tabHeight;
    return growth;
}
