/*
 * Text is converted to UTF-8 and parsed once into a libxml2 tree, which the document object owns
 * until it is destroyed. Each query then runs in an XPath context of its own, and strings are
 * copied out before libxml2's buffers are freed. Node pointers handed out point into the tree, so
 * they must not be used after the document object is gone.
 */
#include "tests/supported_settings/xml_document.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include "platform/base/wide_string.h"

namespace j82test {

namespace {

// Owns one evaluation. The object stays null when there is no document, no context or an invalid
// expression, so callers test only that. Copying is deleted because two owners would free the same
// pointers.
struct XPathResult {
    xmlXPathContextPtr context = nullptr;
    xmlXPathObjectPtr object = nullptr;
    XPathResult(xmlDocPtr doc, const std::string& xpath)
    {
        if (doc == nullptr) return;
        context = xmlXPathNewContext(doc);
        if (context != nullptr) object = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), context);
    }
    ~XPathResult()
    {
        xmlXPathFreeObject(object);
        xmlXPathFreeContext(context);
    }
    XPathResult(const XPathResult&) = delete;
    XPathResult& operator=(const XPathResult&) = delete;
};

}  // namespace

XmlDocument::XmlDocument(const std::u16string& text)
{
    const std::string utf8 = platform::Utf16ToUtf8(text);
    // Without the recover option, malformed text gives a null document, and the two NO flags keep
    // the parser from printing about it.
    m_doc = xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), "resource.xml", "UTF-8",
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

XmlDocument::~XmlDocument() { xmlFreeDoc(m_doc); }

xmlNodePtr XmlDocument::Root() const { return m_doc == nullptr ? nullptr : xmlDocGetRootElement(m_doc); }

std::string XmlDocument::Evaluate(const std::string& xpath) const
{
    XPathResult result(m_doc, xpath);
    if (result.object == nullptr) return "<error>";
    xmlChar* text = xmlXPathCastToString(result.object);
    std::string value = text == nullptr ? "<error>" : reinterpret_cast<const char*>(text);
    xmlFree(text);
    return value;
}

std::vector<xmlNodePtr> XmlDocument::Select(const std::string& xpath) const
{
    XPathResult result(m_doc, xpath);
    std::vector<xmlNodePtr> nodes;
    // An expression that yields a number or string, such as count(...), ends here too, so an empty
    // result does not prove that nothing matched.
    if (result.object == nullptr || result.object->type != XPATH_NODESET || result.object->nodesetval == nullptr) {
        return nodes;
    }
    for (int i = 0; i < result.object->nodesetval->nodeNr; ++i) nodes.push_back(result.object->nodesetval->nodeTab[i]);
    return nodes;
}

std::string TextOf(xmlNodePtr node)
{
    xmlChar* text = xmlNodeGetContent(node);
    std::string value = text == nullptr ? "" : reinterpret_cast<const char*>(text);
    xmlFree(text);
    return value;
}

std::string AttributeOf(xmlNodePtr node, const char* name)
{
    // Only attributes without a namespace are found. An empty attribute and an absent one both
    // give ""; HasAttribute tells them apart.
    xmlChar* text = xmlGetNoNsProp(node, BAD_CAST name);
    std::string value = text == nullptr ? "" : reinterpret_cast<const char*>(text);
    xmlFree(text);
    return value;
}

bool HasAttribute(xmlNodePtr node, const char* name) { return xmlHasNsProp(node, BAD_CAST name, nullptr) != nullptr; }

}  // namespace j82test
