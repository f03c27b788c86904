/*
 * Picks the line art threshold and the error lines out of a read's operation document with XPath
 * queries; a document that does not parse leaves found false and the defaults in place.
 */
#include "tools/j82-scan/page_meta.h"

#include "platform/base/wide_string.h"
#include "support/xml/msxml6_store_stl.h"

namespace j82scan {

namespace {

// More results with an error code than one read can bring.
constexpr int kMostErrors = 64;

}  // namespace

PageMeta ParsePageMeta(const std::u16string& operationDocument)
{
    PageMeta meta;
    MSXML6StoreSTL store;
    if (operationDocument.empty() || !store.ParseXML(operationDocument.c_str()) || !store.SeekRootNode()) {
        return meta;
    }
    meta.found = true;
    meta.bwThreshold = store.GetInt(u"//ConvertToBWThreshold", -1);
    // XPath positions start at 1. The parentheses make the index count over the whole document, as
    // in (//Result[ErrorCode])[2]; without them it would count within each parent. The first index
    // with no match ends the loop.
    for (int i = 1; i <= kMostErrors; ++i) {
        const std::u16string result = u"(//Result[ErrorCode])[" + platform::Utf8ToUtf16(std::to_string(i)) + u"]";
        std::u16string code;
        if (!store.GetString((result + u"/ErrorCode").c_str(), code)) break;
        std::u16string description;
        store.GetString((result + u"/Description").c_str(), description);
        // A chunk's own error says its page and side.
        std::u16string side;
        store.GetString((result + u"/Address/Side").c_str(), side);
        // A result without a page gets 0 and no prefix; page 2 with side Back gives "page 2 Back:
        // ".
        const int page = store.GetInt((result + u"/Address/Page").c_str(), 0);
        const std::string where =
            page > 0 ? "page " + std::to_string(page) + (side.empty() ? "" : " " + platform::Utf16ToUtf8(side)) + ": "
                     : "";
        meta.errors.push_back(where + platform::Utf16ToUtf8(code) + ": " + platform::Utf16ToUtf8(description));
    }
    return meta;
}

}  // namespace j82scan
