#include "support/xml/dom/xml_serializer.h"

#include <libxml/xmlsave.h>

#include "support/xml/dom/xml_text.h"

namespace xmldom {

namespace {

std::optional<std::string> Write(xmlNodePtr node, bool document, int options)
{
    xmlBufferPtr buffer = xmlBufferCreate();
    if (buffer == nullptr) return std::nullopt;
    std::optional<std::string> out;
    if (xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", options)) {
        const long written = document ? xmlSaveDoc(save, reinterpret_cast<xmlDocPtr>(node)) : xmlSaveTree(save, node);
        if (xmlSaveClose(save) >= 0 && written >= 0) {
            out.emplace(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                        static_cast<size_t>(xmlBufferLength(buffer)));
        }
    }
    xmlBufferFree(buffer);
    return out;
}

}  // namespace

std::optional<std::u16string> NodeXml(xmlNodePtr node)
{
    if (node == nullptr) return std::nullopt;
    std::optional<std::string> text = Write(node, false, XML_SAVE_NO_DECL);
    if (!text) return std::nullopt;
    // An attribute is written with the blank that separates it in a tag.
    if (node->type == XML_ATTRIBUTE_NODE && !text->empty() && (*text)[0] == ' ') text->erase(0, 1);
    // Top-level nodes of a document end with a line feed each; the DOM's
    // text has none after the last.
    if ((node->type == XML_DOCUMENT_NODE) && !text->empty() && text->back() == '\n') text->pop_back();
    return FromUtf8(*text);
}

std::optional<std::string> DocumentFileBytes(xmlDocPtr document)
{
    if (document == nullptr) return std::nullopt;
    return Write(reinterpret_cast<xmlNodePtr>(document), true, 0);
}

}  // namespace xmldom
