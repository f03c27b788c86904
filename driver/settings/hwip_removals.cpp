#include "driver/settings/hwip_removals.h"

#include <string>

#include "driver/settings/current_node_path.h"
#include "driver/settings/store_text.h"
#include "support/utilities/format_utils.h"

namespace {

// Deletes the first node the path selects until it selects none; stops when
// a node cannot be deleted (it would be selected again and again).
void DeleteAll(MSXML6StoreBSTR& store, const std::u16string& path)
{
    while (store.SetContext(path.c_str())) {
        if (!store.DeleteNode()) return;
    }
}

void RemoveOverScanMarks(MSXML6StoreBSTR& store)
{
    while (store.SetContext(u"//*[@OverScan='On' or @OverScan='Auto']")) {
        if (!store.RemoveAttribute(u"OverScan")) return;
    }
}

// Each element of the name, visited one by one, keeps only the value given,
// marked current and default.
void NarrowEnums(MSXML6StoreBSTR& store, const char16_t* element, const char16_t* kept)
{
    const std::u16string all = std::u16string(u"/.//") + element;
    const int count = CountMatches(store, all.c_str());
    const std::u16string value(kept);
    for (int i = 1; i <= count; ++i) {
        if (!store.SetContext(FormatString(u"(%s)[%d]", all.c_str(), i).c_str())) continue;
        const std::u16string path = GetCurrentNodePath(store);
        DeleteAll(store, path + u"/Enum/Value[. !='" + value + u"']");
        if (store.SetContext((path + u"/Enum/Value[.='" + value + u"']").c_str())) {
            store.SetAttribute(u"IsCurrent", u"true");
            store.SetAttribute(u"IsDefault", u"true");
        }
    }
}

}  // namespace

void ApplyHWIPRemoval(MSXML6StoreBSTR& supported, const HWIPRemoval& removal)
{
    SavedStorePosition position(supported);
    for (const char16_t* element : removal.deleted) {
        if (element != nullptr) DeleteAll(supported, std::u16string(u"/.//") + element);
    }
    if (removal.overScan) RemoveOverScanMarks(supported);
    if (removal.narrowed != nullptr) NarrowEnums(supported, removal.narrowed, removal.keptValue);
}

void ApplyHWIPRemovals(MSXML6StoreBSTR& supported, const HWIPSwitches& switches)
{
    for (const HWIPRemoval& removal : kHWIPRemovals) {
        if (!switches.IsOn(removal.which)) ApplyHWIPRemoval(supported, removal);
    }
}
