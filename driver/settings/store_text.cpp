/*
 * Reads names, attributes, texts and whole documents out of the XML store and hands them on as
 * standard strings. Each read lets the store fill a StoreOut, copies the text and frees the COM
 * string on return, and the caller's string is assigned only when the store reports success.
 * SavedStorePosition brackets the helpers that move the store, so they leave it where they found
 * it.
 */
#include "driver/settings/store_text.h"

namespace {

// A COM string the store fills; freed when it goes.
class StoreOut {
public:
    StoreOut() = default;
    ~StoreOut() { SysFreeString(m_value); }
    // Gives the store the raw pointer to fill. Use it for one call only: a second fill would
    // overwrite the first string without freeing it.
    BSTR& operator*() { return m_value; }
    std::u16string Text() const { return TextOf(m_value); }

    StoreOut(const StoreOut&) = delete;
    StoreOut& operator=(const StoreOut&) = delete;

private:
    BSTR m_value = nullptr;
};

}  // namespace

// The length comes from the COM string itself, so a null character inside the text does not cut it
// short.
std::u16string TextOf(BSTR text) { return text != nullptr ? std::u16string(text, SysStringLen(text)) : u""; }

BSTR NewBSTR(const std::u16string& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

bool ReadNodeName(MSXML6StoreBSTR& store, std::u16string& name)
{
    StoreOut out;
    if (!store.GetCurrentNodeName(*out)) return false;
    name = out.Text();
    return true;
}

bool ReadAttribute(MSXML6StoreBSTR& store, const WCHAR* name, std::u16string& value)
{
    StoreOut out;
    if (!store.GetAttribute(name, *out)) return false;
    value = out.Text();
    return true;
}

bool AttributeIs(MSXML6StoreBSTR& store, const WCHAR* name, std::u16string_view value)
{
    std::u16string text;
    return ReadAttribute(store, name, text) && text == value;
}

bool ReadString(MSXML6StoreBSTR& store, const WCHAR* path, std::u16string& text)
{
    StoreOut out;
    if (!store.GetString(path, *out)) return false;
    text = out.Text();
    return true;
}

bool ReadDocumentXml(MSXML6StoreBSTR& store, std::u16string& xml)
{
    StoreOut out;
    if (!store.GetXML(*out)) return false;
    xml = out.Text();
    return true;
}

int CountMatches(MSXML6StoreBSTR& store, const WCHAR* path)
{
    SavedStorePosition position(store);
    if (!store.SetContext(path)) return 0;
    // SetContext already stands on the first match, so three matches give 1 plus two successful
    // moves.
    int count = 1;
    while (store.MoveToNextMatch()) ++count;
    return count;
}

bool HasChildren(MSXML6StoreBSTR& store)
{
    SavedStorePosition position(store);
    return store.MoveToFirstChild();
}

SavedStorePosition::SavedStorePosition(MSXML6StoreBSTR& store) : m_store(store), m_saved(store.SaveContext()) {}

SavedStorePosition::~SavedStorePosition()
{
    // The position must be put back before the saved context it is read from is freed.
    Restore();
    m_store.FreeContext(m_saved);
}

void SavedStorePosition::Restore()
{
    if (m_saved != nullptr) m_store.RestoreContext(m_saved);
}
