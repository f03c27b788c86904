/*
 * Checks a caller's object name and strips its namespace prefix, so "Global\x", "Local\x" and "x"
 * all give "x". The length limit counts the prefix.
 */
#include "platform/sync/object_names.h"

#include <string_view>

#include "platform/base/win_errors.h"
#include "platform/sync/named_table_layout.h"

namespace platform::sync {

DWORD ParseObjectName(LPCWSTR name, std::u16string& out)
{
    std::u16string_view text(name);
    if (text.size() > layout::kNameUnits) return ERROR_FILENAME_EXCED_RANGE;
    for (std::u16string_view prefix : {std::u16string_view(u"Global\\"), std::u16string_view(u"Local\\")}) {
        if (text.substr(0, prefix.size()) == prefix) {
            text.remove_prefix(prefix.size());
            // One prefix at most is removed: "Global\Local\x" keeps a backslash and is refused
            // below.
            break;
        }
    }
    if (text.empty()) return ERROR_INVALID_NAME;
    if (text.find(u'\\') != std::u16string_view::npos) return ERROR_PATH_NOT_FOUND;
    out.assign(text);
    return 0;
}

}  // namespace platform::sync
