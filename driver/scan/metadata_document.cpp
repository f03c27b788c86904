/*
 * Builds a chunk's metadata XML in one store: the template is loaded first, edits by path follow,
 * and the text is taken out last as a COM string that the caller frees. Appending and removing end
 * on the root element, because the paths of later edits start there.
 */
#include "driver/scan/metadata_document.h"

#include <string>

#include "driver/common/xml_resources.h"

bool LoadMetadataTemplate(MSXML6StoreBSTR& metadata, std::u16string& failure)
{
    BSTR text = nullptr;
    if (!GetXMLfromResources(DriverModuleHandle(), &text, IDR_XML_METADATA_TEMPLATE)) {
        failure = u"GenerateMetaData failed because GetXMLfromResources() failed";
        return false;
    }
    const bool parsed = metadata.ParseXML(text) && metadata.SeekRootNode();
    // Freed before the result is tested, so a failed parse does not leak it.
    SysFreeString(text);
    if (!parsed) {
        failure = u"GenerateMetaData failed because ParseXML(strMetaData) failed";
        return false;
    }
    return true;
}

bool SetNumber(MSXML6StoreBSTR& metadata, const WCHAR* path, std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    const std::u16string text(digits.begin(), digits.end());
    return metadata.SetString(path, text.c_str());
}

bool AppendToRoot(MSXML6StoreBSTR& metadata, const WCHAR* name, const std::u16string& text)
{
    if (!metadata.SeekRootNode()) return false;
    const bool added = metadata.AddElement(name) && (text.empty() || metadata.SetText(text.c_str()));
    // The seek stands first in the expression so that the context returns to the root even when
    // the add failed.
    return metadata.SeekRootNode() && added;
}

bool RemoveNode(MSXML6StoreBSTR& metadata, const WCHAR* path)
{
    const bool removed = metadata.SetContext(path) && metadata.DeleteNode();
    return metadata.SeekRootNode() && removed;
}

BSTR MetadataText(MSXML6StoreBSTR& metadata)
{
    BSTR text = nullptr;
    return metadata.GetXML(text) ? text : nullptr;
}
