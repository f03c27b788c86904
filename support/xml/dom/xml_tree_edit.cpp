/*
 * Edits a libxml2 tree through its links: adds, copies, replaces and removes nodes, and sets text
 * and attributes. Children and attributes that the setters take out go through RemoveFromTree,
 * which drops an ID from the index, unlinks the node and gives it to the holder. AppendNewElement
 * links the new element before it settles the namespace, because the search for declarations in
 * scope climbs the parent links. LinkInPlaceOf has no holder to give the old node to, so its
 * caller must take care of that node.
 */
#include "support/xml/dom/xml_tree_edit.h"

#include <libxml/valid.h>

#include <string>

#include "support/xml/dom/xml_node.h"
#include "support/xml/dom/xml_text.h"

namespace xmldom {

namespace {

bool HasOtherElementChild(xmlNodePtr parent, xmlNodePtr replaced)
{
    for (xmlNodePtr child = parent->children; child != nullptr; child = child->next) {
        // The node about to be replaced does not count, so one document element can be exchanged
        // for another. With a null replaced, every element child counts.
        if (child->type == XML_ELEMENT_NODE && child != replaced) return true;
    }
    return false;
}

// Splits at the first colon: "a:b" gives prefix "a" and local "b", and "b" gives an empty prefix.
// Both callers check the name with IsValidQualifiedName first, so neither part is empty when there
// is a colon.
void SplitQualifiedName(const std::string& name, std::string& prefix, std::string& local)
{
    const size_t colon = name.find(':');
    if (colon == std::string::npos) {
        prefix.clear();
        local = name;
    } else {
        prefix = name.substr(0, colon);
        local = name.substr(colon + 1);
    }
}

// A new element in no namespace under a parent whose default namespace is
// not empty gets xmlns="" so that it stays out of it when written.
void KeepOutOfDefaultNamespace(xmlNodePtr element)
{
    if (element->ns != nullptr || element->parent == nullptr || element->parent->type != XML_ELEMENT_NODE) return;
    // The search starts at the parent, as the new element has no declarations of its own yet; the
    // null prefix asks for the default namespace.
    xmlNsPtr inherited = xmlSearchNs(element->doc, element->parent, nullptr);
    if (inherited != nullptr && inherited->href != nullptr && inherited->href[0] != 0) {
        xmlNewNs(element, BAD_CAST "", nullptr);
    }
}

// Reuses the declaration in scope when it binds the prefix to the same URI, which avoids a
// repeated xmlns. Otherwise the prefix is declared on the element itself and hides the outer
// binding: where p stands for "a", a new p:x in "b" gets its own declaration of p as "b". The
// element must already be linked, or outer declarations are not found.
bool BindNamespace(xmlNodePtr element, const std::string& prefix, const std::string& uri)
{
    const xmlChar* p = prefix.empty() ? nullptr : BAD_CAST prefix.c_str();
    xmlNsPtr inScope = xmlSearchNs(element->doc, element, p);
    if (inScope != nullptr && inScope->href != nullptr && uri == reinterpret_cast<const char*>(inScope->href)) {
        element->ns = inScope;
        return true;
    }
    element->ns = xmlNewNs(element, BAD_CAST uri.c_str(), p);
    return element->ns != nullptr;
}

// An ID attribute is indexed by its value: take it out of the index before
// the value changes or the attribute leaves, and put it back after.
void ForgetId(xmlAttrPtr attribute)
{
    if (attribute->atype == XML_ATTRIBUTE_ID && attribute->doc != nullptr) xmlRemoveID(attribute->doc, attribute);
}

void ReplaceAttributeChildren(XmlDocumentHolder& holder, xmlAttrPtr attribute, const std::string& value)
{
    // Read before ForgetId, because xmlRemoveID clears the attribute's type and the test at the
    // end would then fail.
    const bool isId = attribute->atype == XML_ATTRIBUTE_ID;
    ForgetId(attribute);
    while (attribute->children != nullptr) RemoveFromTree(holder, attribute->children);
    if (!value.empty()) {
        xmlNodePtr text = xmlNewDocText(attribute->doc, BAD_CAST value.c_str());
        if (text != nullptr) LinkLastChild(reinterpret_cast<xmlNodePtr>(attribute), text);
    }
    if (isId && attribute->doc != nullptr) xmlAddID(nullptr, attribute->doc, BAD_CAST value.c_str(), attribute);
}

// The colon matters: "xmlns:a" is a declaration, "xmlnsa" an ordinary name. A name shorter than
// six characters is simply compared whole.
bool IsNamespaceDeclarationName(std::u16string_view name) { return name == u"xmlns" || name.substr(0, 6) == u"xmlns:"; }

}  // namespace

bool MayHoldChild(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr replaced)
{
    if (parent == nullptr || child == nullptr) return false;
    switch (parent->type) {
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        if (child->type == XML_ELEMENT_NODE) return !HasOtherElementChild(parent, replaced);
        return child->type == XML_COMMENT_NODE || child->type == XML_PI_NODE;
    case XML_ELEMENT_NODE:
        return child->type == XML_ELEMENT_NODE || child->type == XML_TEXT_NODE ||
               child->type == XML_CDATA_SECTION_NODE || child->type == XML_COMMENT_NODE || child->type == XML_PI_NODE;
    case XML_ATTRIBUTE_NODE: return child->type == XML_TEXT_NODE;
    default: return false;
    }
}

// Expects a child that is already unlinked, as its former parent and siblings are not updated; its
// doc is left as it is too.
void LinkLastChild(xmlNodePtr parent, xmlNodePtr child)
{
    child->parent = parent;
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last != nullptr) {
        parent->last->next = child;
    } else {
        parent->children = child;
    }
    parent->last = child;
}

void LinkInPlaceOf(xmlNodePtr old, xmlNodePtr replacement)
{
    xmlNodePtr parent = old->parent;
    replacement->parent = parent;
    replacement->prev = old->prev;
    replacement->next = old->next;
    // A missing sibling means that old was the first or last child, so the parent's own pointer
    // moves instead; for an only child both children and last move.
    if (old->prev != nullptr) {
        old->prev->next = replacement;
    } else if (parent != nullptr) {
        parent->children = replacement;
    }
    if (old->next != nullptr) {
        old->next->prev = replacement;
    } else if (parent != nullptr) {
        parent->last = replacement;
    }
    old->parent = nullptr;
    old->prev = nullptr;
    old->next = nullptr;
}

void RemoveFromTree(XmlDocumentHolder& holder, xmlNodePtr node)
{
    // xmlUnlinkNode leaves the ID index alone, so without this a lookup by ID would still find the
    // removed attribute.
    if (node->type == XML_ATTRIBUTE_NODE) ForgetId(reinterpret_cast<xmlAttrPtr>(node));
    xmlUnlinkNode(node);
    holder.KeepUnlinked(node);
}

bool IsValidQualifiedName(std::u16string_view name)
{
    if (name.empty()) return false;
    const std::string utf8 = ToUtf8(name);
    // The library reads up to the first NUL, so a name with one inside would be judged by its
    // first part alone.
    if (utf8.find('\0') != std::string::npos) return false;
    return xmlValidateQName(BAD_CAST utf8.c_str(), 0) == 0;
}

xmlNodePtr AppendNewElement(xmlNodePtr parent, std::u16string_view qualifiedName, std::u16string_view namespaceUri)
{
    if (parent == nullptr || !IsValidQualifiedName(qualifiedName)) return nullptr;
    std::string prefix;
    std::string local;
    SplitQualifiedName(ToUtf8(qualifiedName), prefix, local);
    const std::string uri = ToUtf8(namespaceUri);
    // A prefix needs a namespace to stand for, xmlns is reserved for declarations, and xml goes
    // only with its own fixed URI.
    if (!prefix.empty() && (uri.empty() || prefix == "xmlns")) return nullptr;
    if (prefix == "xml" && uri != reinterpret_cast<const char*>(XML_XML_NAMESPACE)) return nullptr;

    xmlDocPtr document = DocumentOf(parent);
    xmlNodePtr element = xmlNewDocNode(document, nullptr, BAD_CAST local.c_str(), nullptr);
    if (element == nullptr) return nullptr;
    if (!MayHoldChild(parent, element)) {
        // The element was never in the tree, so no position can point at it and it is freed here
        // instead of going to the holder.
        xmlFreeNode(element);
        return nullptr;
    }
    LinkLastChild(parent, element);
    if (!uri.empty()) {
        if (!BindNamespace(element, prefix, uri)) {
            xmlUnlinkNode(element);
            xmlFreeNode(element);
            return nullptr;
        }
    } else {
        KeepOutOfDefaultNamespace(element);
    }
    return element;
}

xmlNodePtr CloneInto(xmlDocPtr target, xmlNodePtr source)
{
    if (target == nullptr || !IsStoreNode(source)) return nullptr;
    if (source->type == XML_DOCUMENT_NODE || source->type == XML_HTML_DOCUMENT_NODE) return nullptr;
    // The 1 asks for a recursive copy; it comes back unlinked, for the caller to place or free.
    return xmlDocCopyNode(source, target, 1);
}

bool SetNodeText(XmlDocumentHolder& holder, xmlNodePtr node, std::u16string_view value)
{
    if (node == nullptr) return false;
    const std::string utf8 = ToUtf8(value);
    switch (node->type) {
    case XML_ELEMENT_NODE: {
        // One text child already: change it in place.
        if (node->children != nullptr && node->children == node->last && node->children->type == XML_TEXT_NODE &&
            !utf8.empty()) {
            // The text node itself stays, so positions that point at it see the new value.
            xmlNodeSetContent(node->children, BAD_CAST utf8.c_str());
            return true;
        }
        while (node->children != nullptr) RemoveFromTree(holder, node->children);
        if (utf8.empty()) return true;
        xmlNodePtr text = xmlNewDocText(node->doc, BAD_CAST utf8.c_str());
        if (text == nullptr) return false;
        LinkLastChild(node, text);
        return true;
    }
    case XML_ATTRIBUTE_NODE: ReplaceAttributeChildren(holder, reinterpret_cast<xmlAttrPtr>(node), utf8); return true;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        // For these kinds the library stores the content as given.
        xmlNodeSetContent(node, BAD_CAST utf8.c_str());
        return true;
    default: return false;
    }
}

bool SetAttributeText(XmlDocumentHolder& holder, xmlNodePtr element, std::u16string_view qualifiedName,
                      std::u16string_view value)
{
    if (element == nullptr || element->type != XML_ELEMENT_NODE) return false;
    if (!IsValidQualifiedName(qualifiedName) || IsNamespaceDeclarationName(qualifiedName)) return false;
    const std::string utf8 = ToUtf8(value);
    if (xmlAttrPtr existing = FindAttribute(element, qualifiedName)) {
        ReplaceAttributeChildren(holder, existing, utf8);
        return true;
    }
    std::string prefix;
    std::string local;
    SplitQualifiedName(ToUtf8(qualifiedName), prefix, local);
    // An attribute without a prefix is in no namespace, whatever default namespace is in scope, so
    // nothing is searched for it.
    xmlNsPtr ns = prefix.empty() ? nullptr : xmlSearchNs(element->doc, element, BAD_CAST prefix.c_str());
    // A prefix without a declaration in scope stays part of the name.
    const std::string name = ns != nullptr ? local : ToUtf8(qualifiedName);
    return xmlNewNsProp(element, ns, BAD_CAST name.c_str(), BAD_CAST utf8.c_str()) != nullptr;
}

bool RemoveAttribute(XmlDocumentHolder& holder, xmlNodePtr element, std::u16string_view qualifiedName)
{
    xmlAttrPtr attribute = FindAttribute(element, qualifiedName);
    if (attribute == nullptr) return false;
    RemoveFromTree(holder, reinterpret_cast<xmlNodePtr>(attribute));
    return true;
}

}  // namespace xmldom
