// PYRHAL_CC_EXTRACT_HELP: hands a source and a destination path to the
// help-extraction library PYRUtils in the driver folder. The paths come from
// the client and the library runs inside the service, so only absolute paths
// inside the maker's folders are handed on.
#include <vector>

#include "hal/service/pyr_hal_scanner_base.h"
#include "platform/files/known_folders.h"
#include "platform/files/modules.h"
#include "support/utilities/driver_path.h"
#include "support/utilities/program_folders.h"

namespace {

using ExtractHelpFunction = LONG (*)(const WCHAR* source, const WCHAR* destination);

WCHAR Folded(WCHAR c)
{
    if (c == u'/') return u'\\';
    return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c - u'A' + u'a') : c;
}

std::u16string FoldedPath(const std::u16string& path)
{
    std::u16string folded(path);
    for (WCHAR& c : folded) c = Folded(c);
    return folded;
}

// The maker's folders ("...\Lumexa\") under the program files, common
// files and common application-data folders.
std::vector<std::u16string> MakerFolders()
{
    std::vector<std::u16string> folders;
    for (int known : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES_COMMON,
                      CSIDL_PROGRAM_FILES_COMMONX86, CSIDL_COMMON_APPDATA}) {
        WCHAR path[MAX_PATH] = {};
        if (FAILED(SHGetFolderPathW(nullptr, known, nullptr, SHGFP_TYPE_CURRENT, path)) || path[0] == 0) continue;
        std::u16string folder = FoldedPath(path);
        if (folder.back() != u'\\') folder += u'\\';
        folders.push_back(folder + u"lumexa\\");
    }
    return folders;
}

// Why a path is not handed on, or null when it may be.
const WCHAR* HelpPathRefusal(const std::u16string& path)
{
    const std::u16string folded = FoldedPath(path);
    // A drive and a backslash: "X:\".
    if (folded.size() < 3 || folded[1] != u':' || folded[2] != u'\\') return u"it is not an absolute path";
    size_t start = 0;
    while (start <= folded.size()) {
        size_t end = folded.find(u'\\', start);
        if (end == std::u16string::npos) end = folded.size();
        if (folded.compare(start, end - start, u"..") == 0) return u"it climbs out of its folder";
        start = end + 1;
    }
    for (const std::u16string& folder : MakerFolders())
        if (folded.size() > folder.size() && folded.compare(0, folder.size(), folder) == 0) return nullptr;
    return u"it is outside the maker's folders";
}

}  // namespace

HRESULT CPYRHALScannerBase::ControlExtractHelp(BSTR strXMLIn)
{
    std::u16string source;
    std::u16string destination;
    if (strXMLIn == nullptr || !ParseDocument(*m_pResultStore, strXMLIn) ||
        !m_pResultStore->GetString(u"/Parameters/Src", source) ||
        !m_pResultStore->GetString(u"/Parameters/Dst", destination))
        return S_OK;
    // A refused path is the client's to hear of: nothing was extracted.
    for (const std::u16string* path : {&source, &destination}) {
        if (const WCHAR* reason = HelpPathRefusal(*path)) {
            LOG_ERROR_MSG(u"PYRHAL_CC_EXTRACT_HELP refused the path \"%s\": %s", path->c_str(), reason);
            return E_ACCESSDENIED;
        }
    }
    std::u16string folder = DriverFolder();
    if (folder.empty() && !GetCommonFilesFolder(folder)) return S_OK;
    if (folder.back() != u'\\') folder += u'\\';
    HMODULE library = LoadLibraryW((folder + u"PYRUtils.dll").c_str());
    if (library == nullptr) return S_OK;
    if (auto extract = reinterpret_cast<ExtractHelpFunction>(GetProcAddress(library, "ExtractHELP")))
        extract(source.c_str(), destination.c_str());
    FreeLibrary(library);
    return S_OK;
}
