#include "driver/settings/store_text_reader.h"

#include "driver/settings/store_text.h"

SettingsTextReader ReaderOver(MSXML6StoreBSTR& store)
{
    return [&store](const std::u16string& xpath, std::u16string& text) {
        SavedStorePosition position(store);
        // GetString reads from a context node; an absolute path is evaluated
        // from the document whichever node that is.
        if (!store.SetContext(u"/*")) return false;
        return ReadString(store, xpath.c_str(), text);
    };
}
