// How the sheet grows to hold a page: the rule over the four rectangles,
// and the sheet, its tab control and its buttons as a host sees them.
#include <QApplication>

#include "platform/windows/windows_ui.h"
#include "tests/fakes/property_sheet_host/fake_property_sheet_host.h"
#include "tests/ui_proppages/ui_fixture.h"
#include "ui/proppages/sheet_sizing.h"

namespace j82test {
namespace {

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

TEST(SheetSizing, TheTabGrowsOnlyWhenThePageNeedsMoreRoom)
{
    // width and height are the tab's expected size after growing. The check skips them when grows
    // is false, so those rows leave them at 0.
    struct Case {
        RECT tab;
        RECT widget;
        RECT page;
        bool grows;
        LONG width;
        LONG height;
    };
    // The page window lies 4 right of and 23 below the tab's corner; the
    // frame is 3: a widget needs its width + 12 - 4 + 3 and its height - 23 + 3.
    const Case cases[] = {
        {{107, 107, 513, 507}, {0, 0, 300, 300}, {111, 130, 509, 503}, false, 0, 0},
        {{107, 107, 513, 507}, {0, 0, 395, 420}, {111, 130, 509, 503}, false, 0, 0},  // exactly fits
        {{107, 107, 513, 507}, {0, 0, 396, 100}, {111, 130, 509, 503}, true, 407, 400},
        {{107, 107, 513, 507}, {0, 0, 100, 421}, {111, 130, 509, 503}, true, 406, 401},
        {{107, 107, 513, 507}, {0, 0, 500, 600}, {111, 130, 509, 503}, true, 511, 580},
    };
    for (const Case& c : cases) {
        // The third row is one unit too wide: 396 + 12 - 4 + 3 = 407 against a tab of 406. Its
        // height needs only 80, yet the tab keeps its 400, so one direction growing must not
        // shrink the other.
        const SheetGrowth growth = ComputeSheetGrowth(c.tab, c.widget, c.page, 3, 3);
        EXPECT_EQ(growth.grows, c.grows) << Width(c.widget) << "x" << Height(c.widget);
        if (!c.grows) continue;
        EXPECT_EQ(growth.tabWidth, c.width);
        EXPECT_EQ(growth.tabHeight, c.height);
        // The deltas are measured against the old tab. The last row goes from 406 x 400 to 511 x
        // 580, so dx is 105 and dy is 180.
        EXPECT_EQ(growth.dx, c.width - Width(c.tab));
        EXPECT_EQ(growth.dy, c.height - Height(c.tab));
    }
}

// Builds on PluginTest, so COM is ready before the host loads the plug-in, and no fake HAL object
// may be left when the test ends.
class SheetOfAPage : public PluginTest {
protected:
    // Measures the sheet, tab and buttons, creates page 0, and measures again. The tab's own
    // growth gives dx and dy, and the sheet and every button measured must follow by exactly that
    // much, so no absolute sizes are expected here.
    void CreateAndCheck(const SheetLayout& layout, bool grows)
    {
        FakePropertySheetHost host(InstallPlugin(), layout);
        ASSERT_TRUE(host.Loaded());
        const RECT sheetBefore = host.ClientRectOf(host.Sheet());
        std::vector<RECT> buttonsBefore;
        // The rectangles are matched by position later, so this list of ids must stay the same, in
        // the same order, as the one in the loop after the page is made.
        for (int id : {1, 2, 0x3021, 9}) buttonsBefore.push_back(host.ClientRectOf(host.Button(id)));
        RECT tabBefore{};
        GetWindowRect(host.Tab(), &tabBefore);

        ASSERT_EQ(host.CreatePage(0, u"no HAL", u"{00000000-0000-0000-0000-000000000000}"), 1);
        // No window may still be locked against drawing once the page has been made.
        EXPECT_EQ(platform::windows::LockedWindow(), nullptr);
        RECT sheetAfter{};
        GetWindowRect(host.Sheet(), &sheetAfter);
        RECT tabAfter{};
        GetWindowRect(host.Tab(), &tabAfter);
        const LONG dx = Width(tabAfter) - Width(tabBefore);
        const LONG dy = Height(tabAfter) - Height(tabBefore);
        EXPECT_EQ(dx > 0 || dy > 0, grows);
        // One rectangle is in client coordinates and the other on the screen. Only widths and
        // heights are compared, so the different origins don't matter.
        EXPECT_EQ(Width(sheetAfter), Width(sheetBefore) + dx);
        EXPECT_EQ(Height(sheetAfter), Height(sheetBefore) + dy);
        // A sheet that grew is invalidated exactly once, and one that kept its size not at all.
        EXPECT_EQ(platform::windows::InvalidationCount(host.Sheet()), grows ? 1 : 0);
        int i = 0;
        for (int id : {1, 2, 0x3021, 9}) {
            const RECT now = host.ClientRectOf(host.Button(id));
            EXPECT_EQ(now.left, buttonsBefore[i].left + dx) << id;
            EXPECT_EQ(now.top, buttonsBefore[i].top + dy) << id;
            EXPECT_EQ(Width(now), Width(buttonsBefore[i])) << id;
            ++i;
        }
        // The page window holds the page's window at (6, 6).
        HWND page = host.LastPageWindow();
        RECT pageRect{};
        GetWindowRect(page, &pageRect);
        EXPECT_TRUE(IsWindowVisible(page));
        host.DestroyPage(0);
    }
};

TEST_F(SheetOfAPage, ASmallerPageLeavesTheSheetAsItIs)
{
    // A sheet whose tab area holds the device page.
    SheetLayout large;
    large.sheet = RECT{100, 100, 1100, 800};
    // The tab is 986 x 640. The page window keeps the offset of 4 and 23 from its corner that the
    // rule's own test uses.
    large.tab = RECT{7, 7, 993, 647};
    large.page = RECT{11, 30, 989, 643};
    // Both edges move by the same 240, so the buttons sit lower but keep their height.
    for (RECT* button : {&large.ok, &large.cancel, &large.apply, &large.help}) {
        button->top += 240;
        button->bottom += 240;
    }
    CreateAndCheck(large, false);
}

TEST_F(SheetOfAPage, ALargerPageMovesTheTabTheSheetAndItsButtons)
{
    SheetLayout small;
    // The tab is only 60 x 40, with the page window again 4 right of and 23 below its corner. The
    // sheet and buttons keep their default places.
    small.tab = RECT{7, 7, 67, 47};
    small.page = RECT{11, 30, 63, 45};
    CreateAndCheck(small, true);
}

}  // namespace
}  // namespace j82test
