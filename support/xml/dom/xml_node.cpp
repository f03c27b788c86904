/*
 * Presents a libxml2 tree as a DOM without changing it: names, text, attributes and steps to
 * neighbouring nodes. The navigation functions pass over node kinds that IsStoreNode rejects, such
 * as a document type declaration. Text is gathered as UTF-8, then converted to UTF-16 and trimmed
 * as a whole. The public functions accept a null node and answer with false, null or an empty
 * result.
 */
#include "support/xml/dom/xml_node.h"

#include <vector>

#include "support/xml/dom/xml_text.h"

namespace xmldom {

namespace {

// Uses the prefix, not the namespace URI: prefix p and name item give "p:item". A default
// namespace has a null prefix, so only the name is left.
std::u16string QualifiedName(const xmlNs* ns, const xmlChar* name)
{
    std::u16string out;
    if (ns != nullptr && ns->prefix != nullptr) {
        out = FromUtf8(ns->prefix);
        out += u':';
    }
    out += FromUtf8(name);
    return out;
}

bool IsDocumentNode(xmlNodePtr node) { return node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE; }

// Content of the text and CDATA nodes under a node (not of its attributes),
// walked without recursion.
void AppendDescendantText(xmlNodePtr top, std::string& out)
{
    xmlNodePtr node = top->children;
    while (node != nullptr && node != top) {
        if ((node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) && node->content != nullptr) {
            out += reinterpret_cast<const char*>(node->content);
        }
        // Only elements below top are entered. The children of an entity reference or a document
        // type belong to declarations, not to the text of the document.
        if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
            node = node->children;
            continue;
        }
        while (node != top && node->next == nullptr) node = node->parent;
        // After the last descendant the climb ends at top. Going on to top's own sibling would add
        // text from outside the subtree.
        if (node == top || node == nullptr) break;
        node = node->next;
    }
}

// libxml2 stores an attribute's value as a list of child nodes, so the text pieces are joined;
// without children the value is empty.
std::string AttributeValueUtf8(const xmlAttr* attribute)
{
    std::string out;
    for (xmlNodePtr child = attribute->children; child != nullptr; child = child->next) {
        if (child->type == XML_TEXT_NODE && child->content != nullptr) {
            out += reinterpret_cast<const char*>(child->content);
        }
    }
    return out;
}

}  // namespace

bool IsStoreNode(xmlNodePtr node)
{
    if (node == nullptr) return false;
    switch (node->type) {
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: return true;
    default: return false;
    }
}

std::u16string NodeName(xmlNodePtr node)
{
    if (node == nullptr) return {};
    switch (node->type) {
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return u"#document";
    case XML_ELEMENT_NODE: return QualifiedName(node->ns, node->name);
    // An attribute is an xmlAttr, which has its leading fields, name among them, in common with
    // xmlNode; ns comes after these and is read through the real type.
    case XML_ATTRIBUTE_NODE: return QualifiedName(reinterpret_cast<xmlAttrPtr>(node)->ns, node->name);
    case XML_TEXT_NODE: return u"#text";
    case XML_CDATA_SECTION_NODE: return u"#cdata-section";
    case XML_COMMENT_NODE: return u"#comment";
    case XML_PI_NODE: return FromUtf8(node->name);
    default: return {};
    }
}

std::u16string NodeText(xmlNodePtr node)
{
    if (node == nullptr) return {};
    std::string text;
    switch (node->type) {
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_ELEMENT_NODE: AppendDescendantText(node, text); break;
    case XML_ATTRIBUTE_NODE: text = AttributeValueUtf8(reinterpret_cast<xmlAttrPtr>(node)); break;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        if (node->content != nullptr) text = reinterpret_cast<const char*>(node->content);
        break;
    default: break;
    }
    // Trimmed after joining, so space between pieces survives: " a " followed by "b " gives "a b".
    return TrimXmlSpace(FromUtf8(text));
}

xmlNodePtr ParentOf(xmlNodePtr node)
{
    if (node == nullptr || IsDocumentNode(node) || node->type == XML_ATTRIBUTE_NODE) return nullptr;
    // A node unlinked from the tree has a null parent, which IsStoreNode turns down as well.
    return IsStoreNode(node->parent) ? node->parent : nullptr;
}

xmlNodePtr FirstChildOf(xmlNodePtr node)
{
    if (node == nullptr) return nullptr;
    // An attribute's children are the text nodes of its value, so one can step down into an
    // attribute although no step down or sideways leads to it.
    switch (node->type) {
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: break;
    default: return nullptr;
    }
    // The first child of a document may be its document type declaration; the loop moves on to the
    // first node the DOM knows.
    xmlNodePtr child = node->children;
    while (child != nullptr && !IsStoreNode(child)) child = child->next;
    return child;
}

xmlNodePtr NextSiblingOf(xmlNodePtr node)
{
    // The next pointer of an attribute leads to the element's next attribute, so it must not be
    // followed here.
    if (node == nullptr || IsDocumentNode(node) || node->type == XML_ATTRIBUTE_NODE) return nullptr;
    xmlNodePtr sibling = node->next;
    while (sibling != nullptr && !IsStoreNode(sibling)) sibling = sibling->next;
    return sibling;
}

xmlDocPtr DocumentOf(xmlNodePtr node)
{
    if (node == nullptr) return nullptr;
    // The document node is the xmlDoc itself seen through the leading fields the two share, so it
    // is cast back.
    if (IsDocumentNode(node)) return reinterpret_cast<xmlDocPtr>(node);
    return node->doc;
}

xmlNodePtr DocumentElementOf(xmlDocPtr document)
{
    if (document == nullptr) return nullptr;
    for (xmlNodePtr child = document->children; child != nullptr; child = child->next) {
        // Comments, processing instructions and a document type may stand before the root element,
        // so the first child is not enough.
        if (child->type == XML_ELEMENT_NODE) return child;
    }
    return nullptr;
}

xmlAttrPtr FindAttribute(xmlNodePtr element, std::u16string_view qualifiedName)
{
    if (element == nullptr || element->type != XML_ELEMENT_NODE) return nullptr;
    for (xmlAttrPtr attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
        // The prefix must match as written, and case counts: the same namespace under another
        // prefix is not found.
        if (QualifiedName(attribute->ns, attribute->name) == qualifiedName) return attribute;
    }
    return nullptr;
}

// An absent attribute gives nullopt, while one that is present but empty gives an empty string.
std::optional<std::u16string> AttributeValue(xmlNodePtr element, std::u16string_view qualifiedName)
{
    if (element == nullptr || element->type != XML_ELEMENT_NODE) return std::nullopt;
    if (xmlAttrPtr attribute = FindAttribute(element, qualifiedName)) {
        return TrimXmlSpace(FromUtf8(AttributeValueUtf8(attribute)));
    }
    // Namespace declarations are attributes to the DOM.
    for (xmlNsPtr ns = element->nsDef; ns != nullptr; ns = ns->next) {
        // libxml2 keeps declarations in nsDef, apart from the properties searched above. Prefix p
        // is matched as "xmlns:p", a null prefix as "xmlns".
        std::u16string name = u"xmlns";
        if (ns->prefix != nullptr) name.append(u":").append(FromUtf8(ns->prefix));
        if (name == qualifiedName) return TrimXmlSpace(FromUtf8(ns->href));
    }
    return std::nullopt;
}

}  // namespace xmldom
