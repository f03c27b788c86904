#pragma once

// A parsed XML document for the tests, read with libxml2 itself.
#include <libxml/tree.h>

#include <string>
#include <vector>

namespace j82test {

class XmlDocument {
public:
    // Parses UTF-16 text; ok() tells whether it was well-formed.
    explicit XmlDocument(const std::u16string& text);
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    bool ok() const { return m_doc != nullptr; }
    xmlNodePtr Root() const;

    // The XPath expression's result cast to a string ("6" for a count);
    // "<error>" when it does not evaluate.
    std::string Evaluate(const std::string& xpath) const;
    // The nodes an XPath expression selects, in document order.
    std::vector<xmlNodePtr> Select(const std::string& xpath) const;

private:
    xmlDocPtr m_doc = nullptr;
};

// The text content of a node, and one attribute ("" when absent).
std::string TextOf(xmlNodePtr node);
std::string AttributeOf(xmlNodePtr node, const char* name);
bool HasAttribute(xmlNodePtr node, const char* name);

}  // namespace j82test
