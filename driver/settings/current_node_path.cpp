/*
 * Climbs from the store's current node towards the document node and puts each level in front of
 * the text built so far, so the topmost element ends up first.
 */
#include "driver/settings/current_node_path.h"

#include "driver/settings/store_text.h"
#include "driver/settings/xpath_literal.h"

namespace {

void AppendTest(std::u16string& level, MSXML6StoreBSTR& store, const WCHAR* attribute)
{
    std::u16string value;
    // An attribute that cannot be read leaves the level without that test.
    if (!ReadAttribute(store, attribute, value)) return;
    level += u"[@";
    level += attribute;
    level += u"=";
    level += XPathLiteral(value);
    level += u"]";
}

}  // namespace

std::u16string GetCurrentNodePath(MSXML6StoreBSTR& store)
{
    SavedStorePosition position(store);
    std::u16string path;
    std::u16string name;
    while (ReadNodeName(store, name) && name != u"#document") {
        std::u16string level = u"/" + name;
        AppendTest(level, store, u"ID");
        AppendTest(level, store, u"DependsOnValue");
        path.insert(0, level);
        if (!store.MoveToParent()) break;
    }
    return path;
}
