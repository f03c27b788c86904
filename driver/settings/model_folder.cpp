#include "driver/settings/model_folder.h"

#include "platform/windows.h"

std::u16string ModelFolderOf(const std::u16string& modelName)
{
    // The known folder of 32-bit programs is the plain one on 32-bit Windows.
    WCHAR folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, SHGFP_TYPE_CURRENT, folder))) return u"";
    std::u16string path = folder;
    if (path.empty()) return u"";
    if (path.back() != u'\\') path += u'\\';
    return path + u"Lumexa\\" + modelName + u"\\";
}
