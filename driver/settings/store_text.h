#pragma once

// Small helpers of the settings model over the driver's XML store: the
// store's texts as wide standard strings (the COM strings it hands back are
// freed here), and a saved store position that is put back when it goes.
#include <string>

#include "support/xml/xml_store.h"

// The text of a COM string; empty for null.
std::u16string TextOf(BSTR text);

// A new COM string of the text; null when it cannot be allocated.
BSTR NewBSTR(const std::u16string& text);

// The current node's name.
bool ReadNodeName(MSXML6StoreBSTR& store, std::u16string& name);
// An attribute of the context node; false when it has none of that name.
bool ReadAttribute(MSXML6StoreBSTR& store, const WCHAR* name, std::u16string& value);
// The attribute is present with exactly that value.
bool AttributeIs(MSXML6StoreBSTR& store, const WCHAR* name, std::u16string_view value);
// The text of the first node the path selects from the context node (an
// absolute path from the document).
bool ReadString(MSXML6StoreBSTR& store, const WCHAR* path, std::u16string& text);
// The XML of the document element.
bool ReadDocumentXml(MSXML6StoreBSTR& store, std::u16string& xml);

// The nodes an XPath selects in the whole document.
int CountMatches(MSXML6StoreBSTR& store, const WCHAR* path);

// The current node has at least one child (text nodes count). The position
// does not move.
bool HasChildren(MSXML6StoreBSTR& store);

// Saves the store's position and restores it when it goes out of scope. A
// store without a context node has no position to save; nothing is restored
// then.
class SavedStorePosition {
public:
    explicit SavedStorePosition(MSXML6StoreBSTR& store);
    ~SavedStorePosition();

    // Puts the saved position back now (it is put back again at the end).
    void Restore();

    SavedStorePosition(const SavedStorePosition&) = delete;
    SavedStorePosition& operator=(const SavedStorePosition&) = delete;

private:
    MSXML6StoreBSTR& m_store;
    XmlStoreContext* m_saved;
};
