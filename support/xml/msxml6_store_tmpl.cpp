/*
 * Reads, writes, parses, saves and validates the document held in m_state for callers that use the
 * string type T. Text on its way out goes through Hand, which makes a COM string and lets the
 * concrete store convert it with BSTRToValue; integers on their way in go through SetIntAsText and
 * then the ordinary text setters. ParseXML and Load discard the earlier state before they adopt a
 * new document. Operations without a path act on the context node, and paths are evaluated from
 * it. Library messages are captured around an operation and logged afterwards, and lastResult
 * records the outcome where a method sets it.
 */
#include "support/xml/msxml6_store_tmpl.h"

#include <memory>

#include "support/xml/dom/xml_error_capture.h"
#include "support/xml/dom/xml_file.h"
#include "support/xml/dom/xml_node.h"
#include "support/xml/dom/xml_parser.h"
#include "support/xml/dom/xml_schema_collection.h"
#include "support/xml/dom/xml_serializer.h"
#include "support/xml/dom/xml_text.h"
#include "support/xml/dom/xml_tree_edit.h"
#include "support/xml/dom/xml_xpath.h"

using xmldom::XmlErrorCapture;
using xmldom::XmlNodeRef;

namespace {

// A string_view must not be built from a null pointer, so null is treated as empty text.
std::u16string_view ViewOf(const WCHAR* text) { return text != nullptr ? std::u16string_view(text) : u""; }

}  // namespace

// BSTRToValue makes its own copy, so the temporary COM string is freed here in either case. With
// BSTR as T, out must be null or an owned string, since the old one is freed.
template <class T, class CharT>
bool MSXML6StoreTmpl<T, CharT>::Hand(T& out, const std::u16string& text)
{
    BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (copy == nullptr) return false;
    BSTRToValue(out, copy);
    SysFreeString(copy);
    return true;
}

// Neither the position nor the pending selection changes, so reading by path does not disturb a
// MoveToNextMatch loop. A path that matches nothing returns false with lastResult at S_OK; E_FAIL
// is kept for a path that cannot be evaluated.
template <class T, class CharT>
bool MSXML6StoreTmpl<T, CharT>::FindText(const CharT* path, std::u16string& text)
{
    if (!m_state.context || path == nullptr) return false;
    XmlErrorCapture capture;
    auto nodes = xmldom::SelectNodes(*m_state.context.document, m_state.context.node, path);
    LogLibraryMessages(path, capture);
    m_state.lastResult = nodes ? S_OK : E_FAIL;
    if (!nodes || nodes->empty()) return false;
    text = xmldom::NodeText(nodes->front());
    return true;
}

template <class T, class CharT>
std::optional<std::u16string> MSXML6StoreTmpl<T, CharT>::ContextAttribute(const CharT* name)
{
    if (!m_state.context || name == nullptr) return std::nullopt;
    return xmldom::AttributeValue(m_state.context.node, name);
}

// The null pointer makes IntToText allocate the buffer, and FreeText releases it with the matching
// call of the same store. The callable must not keep the pointer, nor throw, as that would skip
// FreeText; the setters passed in here catch their own exceptions.
template <class T, class CharT>
template <class Set>
bool MSXML6StoreTmpl<T, CharT>::SetIntAsText(int value, Set set)
{
    CharT* text = nullptr;
    IntToText(&text, value);
    const bool done = text != nullptr && set(text);
    FreeText(&text);
    return done;
}

template <class T, class CharT>
bool MSXML6StoreTmpl<T, CharT>::ParseXML(const CharT* xml)
{
    try {
        // The old document, position and schemas are gone from here on, even if parsing then
        // fails. Schemas therefore have to be added after the document is parsed.
        Close();
        if (!Initialize()) return false;
        XmlErrorCapture capture;
        xmlDocPtr document = xmldom::ParseXmlText(ViewOf(xml), capture);
        return this->AdoptParsedDocument(document, u"ParseXML", capture);
    } catch (...) {
        return false;
    }
}

template <class T, class CharT>
bool MSXML6StoreTmpl<T, CharT>::GetXML(T& out)
{
    try {
        if (!m_state.document) return false;
        xmlNodePtr root = xmldom::DocumentElementOf(m_state.document->Document());
        if (root == nullptr) return false;
        XmlErrorCapture capture;
        // Only the root element is written, so comments or instructions outside it do not appear.
        // A root that cannot be serialized yields empty text here, whereas GetContextXML reports
        // E_FAIL.
        const std::u16string text = xmldom::NodeXml(root).value_or(u"");
        LogLibraryMessages(u"GetXML", capture);
        return Hand(out, text);
    } catch (...) {
        return false;
    }
}

template <class T, class CharT>
bool MSXML6StoreTmpl<T, CharT>::GetContextXML(T& out)
{
    try {
        if (!m_state.context) return false;
        XmlErrorCapture capture;
        const auto text = xmldom::NodeXml(m_state.context.node);
        LogLibraryMessages(u"GetContextXML", capture);
        m_state.lastResult = text ? S_OK : E_FAIL;
        return text && Hand(out, *text);
    } catch (...) {
        return false;
    }
}

template <class T, class CharT>
bool MSXML6StoreTmpl<T, CharT>::SetContext(const CharT* path)
{
    return SelectPath(path);
}

// Without a current node this moves the store to the root first, so the query can change the
// position.
template <class T, class CharT>
bool MSXML6StoreTmpl<T, CharT>::GetCurrentNodeName(T& out)
{
    try {
        if (!m_state.current && !SeekRootNode()) return false;
        return Hand(out, xmldom::NodeName(m_state.current.node));
    } catch (...) {
        return false;
    }
}

template <class T, class CharT>
bool MSXML6StoreTmpl<T, CharT>::AddElementNS(const CharT* name, const CharT* namespaceUri)
{
    try {
        if (name == nullptr) return false;
        XmlNodeRef parent = m_state.context;
        // With no context the element goes directly under the document node, which is how a newly
        // initialized store gets its root element.
        if (!parent) {
            if (!m_state.document) return false;
            parent = XmlNodeRef{m_state.document, m_state.document->DocumentNode()};
        }
        XmlErrorCapture capture;
        xmlNodePtr element = xmldom::AppendNewElement(parent.node, name, ViewOf(namespaceUri));
        LogLibraryMessages(u"AddElementNS", capture);
        m_state.lastResult = element != nullptr ? S_OK : E_FAIL;
        if (element == nullptr) return false;
        // The new element becomes the context, so adding a and then b builds a/b. Call
        // MoveToParent between the two to make them siblings.
        m_state.context = XmlNodeRef{parent.document, element};
        m_state.current = m_state.context;
        return true;
    } catch (...) {
        return false;
    }
}

template <class T, class CharT>
bool MSXML6StoreTmpl<T, CharT>::AddElement(const CharT* name)
{
    return AddElementNS(name, u"");
}

template <class T, class CharT>
bool MSXML6StoreTmpl<T, CharT>::SetAttribute(const CharT* name, const CharT* value)
{
    try {
        // The context may be something other than an element, for example the document node after
        // SelectPath with "/", and only elements carry attributes.
        if (!m_state.context || name == nullptr || m_state.context.node->type != XML_ELEMENT_NODE) {
            m_state.lastResult = E_NOINTERFACE;
            return false;
        }
        XmlErrorCapture capture;
        const bool set = xmldom::SetAttributeText(*m_state.context.document, m_state.context.node, name, ViewOf(value));
        LogLibraryMessages(u"SetAttribute", capture);
        m_state.lastResult = set ? S_OK : E_FAIL;
        return set;
    } catch (...) {
        return false;
    }
}

// When the attribute is missing, out keeps its earlier value.
template <class T, class CharT>
bool MSXML6StoreTmpl<T, CharT>::GetAttribute(const CharT* name, T& out)
{
    try {
        const auto value = ContextAttribute(name);
        return value && Hand(out, *value);
    } catch (...) {
        return false;
    }
}

template <class T, class CharT>
bool MSXML6StoreTmpl<T, CharT>::SetAttributeInt(const CharT* name, int value)
{
    return SetIntAsText(value, [this, name](const CharT* text) { return SetAttribute(name, text); });
}

// Counts UTF-16 units without a terminator. Zero stands for a missing attribute as well as an
// empty one.
template <class T, class CharT>
int MSXML6StoreTmpl<T, CharT>::GetAttributeLength(const CharT* name)
{
    try {
        const auto value = ContextAttribute(name);
        return value ? static_cast<int>(value->size()) : 0;
    } catch (...) {
        return 0;
    }
}

// The default applies when no value is found or an exception occurs; an attribute that exists but
// holds no number still goes to ReadDecimal.
template <class T, class CharT>
int MSXML6StoreTmpl<T, CharT>::GetAttributeInt(const CharT* name, int defaultValue)
{
    try {
        const auto value = ContextAttribute(name);
        return value ? xmldom::ReadDecimal(*value) : defaultValue;
    } catch (...) {
        return defaultValue;
    }
}

template <class T, class CharT>
bool MSXML6StoreTmpl<T, CharT>::RemoveAttribute(const CharT* name)
{
    try {
        if (!m_state.context || name == nullptr || m_state.context.node->type != XML_ELEMENT_NODE) {
            m_state.lastResult = E_NOINTERFACE;
            return false;
        }
        const bool removed = xmldom::RemoveAttribute(*m_state.context.document, m_state.context.node, name);
        // S_FALSE marks an element from which nothing was removed, unlike E_NOINTERFACE above for
        // an unusable context or name.
        m_state.lastResult = removed ? S_OK : S_FALSE;
        return removed;
    } catch (...) {
        return false;
    }
}

template <class T, class CharT>
bool MSXML6StoreTmpl<T, CharT>::SetText(const CharT* value)
{
    try {
        if (!m_state.context) return false;
        XmlErrorCapture capture;
        const bool set = xmldom::SetNodeText(*m_state.context.document, m_state.context.node, ViewOf(value));
        LogLibraryMessages(u"SetText", capture);
        m_state.lastResult = set ? S_OK : E_FAIL;
        return set;
    } catch (...) {
        return false;
    }
}

// Three cases are tried in order. With the context on a, the path "b" writes to the first existing
// b; the path "a" writes to the context itself if it has no child a; otherwise a new child is
// appended. The position stays where it was, unlike after AddElement.
template <class T, class CharT>
bool MSXML6StoreTmpl<T, CharT>::SetString(const CharT* path, const CharT* value)
{
    try {
        if (!m_state.context || path == nullptr) return false;
        xmldom::XmlDocumentHolder& holder = *m_state.context.document;
        xmlNodePtr context = m_state.context.node;
        XmlErrorCapture capture;
        auto nodes = xmldom::SelectNodes(holder, context, path);
        LogLibraryMessages(path, capture);
        if (nodes && !nodes->empty()) return xmldom::SetNodeText(holder, nodes->front(), ViewOf(value));
        // This comes after the search, so a matching child takes precedence over the context
        // node's own name.
        if (xmldom::NodeName(context) == path) return xmldom::SetNodeText(holder, context, ViewOf(value));

        // The whole path is handed over as one element name; its steps are not created one by one.
        xmlNodePtr element = xmldom::AppendNewElement(context, path, u"");
        if (element == nullptr || !xmldom::SetNodeText(holder, element, ViewOf(value))) {
            // Takes the new element out again, so a failed write does not leave an empty element
            // behind.
            if (element != nullptr) xmldom::RemoveFromTree(holder, element);
            m_state.lastResult = E_FAIL;
            return false;
        }
        m_state.lastResult = S_OK;
        return true;
    } catch (...) {
        return false;
    }
}

template <class T, class CharT>
bool MSXML6StoreTmpl<T, CharT>::SetInt(const CharT* path, int value)
{
    return SetIntAsText(value, [this, path](const CharT* text) { return SetString(path, text); });
}

template <class T, class CharT>
bool MSXML6StoreTmpl<T, CharT>::GetText(T& out)
{
    try {
        if (!m_state.context) return false;
        return Hand(out, xmldom::NodeText(m_state.context.node));
    } catch (...) {
        return false;
    }
}

// On a path without a match, out is not touched.
template <class T, class CharT>
bool MSXML6StoreTmpl<T, CharT>::GetString(const CharT* path, T& out)
{
    try {
        std::u16string text;
        return FindText(path, text) && Hand(out, text);
    } catch (...) {
        return false;
    }
}

// A caller sizing a buffer has to add room for the terminator. Zero means no match, empty text or
// a failure.
template <class T, class CharT>
int MSXML6StoreTmpl<T, CharT>::GetValueLength(const CharT* path)
{
    try {
        std::u16string text;
        return FindText(path, text) ? static_cast<int>(text.size()) : 0;
    } catch (...) {
        return 0;
    }
}

// The default is returned when the path selects nothing or cannot be evaluated, not when the text
// found is no number.
template <class T, class CharT>
int MSXML6StoreTmpl<T, CharT>::GetInt(const CharT* path, int defaultValue)
{
    try {
        std::u16string text;
        return FindText(path, text) ? xmldom::ReadDecimal(text) : defaultValue;
    } catch (...) {
        return defaultValue;
    }
}

template <class T, class CharT>
bool MSXML6StoreTmpl<T, CharT>::Save(const CharT* fileName)
{
    try {
        if (!m_state.document || fileName == nullptr) return false;
        XmlErrorCapture capture;
        // The whole document is turned into bytes first, so a serialization failure never reaches
        // the file.
        const auto bytes = xmldom::DocumentFileBytes(m_state.document->Document());
        LogLibraryMessages(u"Save", capture);
        const bool saved = bytes && xmldom::WriteDocumentFile(fileName, *bytes);
        m_state.lastResult = saved ? S_OK : E_FAIL;
        return saved;
    } catch (...) {
        return false;
    }
}

template <class T, class CharT>
bool MSXML6StoreTmpl<T, CharT>::Load(const CharT* fileName)
{
    try {
        // As in ParseXML, the previous content is given up before the file is read, so an
        // unreadable file does not bring it back.
        Close();
        if (!Initialize()) return false;
        XmlErrorCapture capture;
        xmlDocPtr document = nullptr;
        std::string bytes;
        std::u16string reason;
        if (xmldom::ReadDocumentFile(ViewOf(fileName), bytes, reason)) {
            document = xmldom::ParseXmlFileBytes(bytes, capture);
        } else {
            capture.AddFirst(0, reason);
        }
        return this->AdoptParsedDocument(document, u"Load", capture);
    } catch (...) {
        return false;
    }
}

template <class T, class CharT>
bool MSXML6StoreTmpl<T, CharT>::AddSchema(const CharT* namespaceUri, const CharT* schema)
{
    try {
        if (!m_state.document) return false;
        // The collection is created on first use and kept, so later calls add to it until
        // ClearSchemas, Close or a new parse drops it.
        if (!m_state.schemas) {
            try {
                m_state.schemas = std::make_unique<xmldom::XmlSchemaCollection>();
                m_state.lastResult = S_OK;
            } catch (...) {
                m_state.lastResult = E_OUTOFMEMORY;
                LOG_ERROR_MSG(u"MSXML6StoreTmpl::AddSchema failed, hr=%x\n", m_state.lastResult);
                return false;
            }
        }
        XmlErrorCapture capture;
        xmlDocPtr schemaDocument = xmldom::ParseXmlText(ViewOf(schema), capture);
        if (schemaDocument == nullptr) {
            ReportParseError(capture);
            // Set after the report, so this is the result that remains for a schema text that does
            // not parse.
            m_state.lastResult = S_FALSE;
            return false;
        }
        LogLibraryMessages(u"AddSchema", capture);
        std::u16string description;
        // A null namespace becomes the empty string. The same string names the source if the
        // schema is rejected.
        const std::u16string ns(ViewOf(namespaceUri));
        if (!m_state.schemas->Add(ns, schemaDocument, description)) {
            ReportSourceError(ns, description);
            m_state.lastResult = E_FAIL;
            return false;
        }
        m_state.lastResult = S_OK;
        return true;
    } catch (...) {
        return false;
    }
}

// The document and position stay. Validate returns false afterwards until AddSchema has built a
// new collection.
template <class T, class CharT>
bool MSXML6StoreTmpl<T, CharT>::ClearSchemas()
{
    if (!m_state.document || !m_state.schemas) return false;
    m_state.schemas.reset();
    return true;
}

// False alone does not prove the document invalid: it is also returned without a document or
// schemas, and then lastResult is unchanged. A failed validation sets S_FALSE and reports the
// captured error.
template <class T, class CharT>
bool MSXML6StoreTmpl<T, CharT>::Validate()
{
    try {
        if (!m_state.document || !m_state.schemas) return false;
        XmlErrorCapture capture;
        const bool valid = m_state.schemas->Validate(m_state.document->Document(), capture);
        m_state.lastResult = valid ? S_OK : S_FALSE;
        if (!valid) ReportParseError(capture);
        return valid;
    } catch (...) {
        return false;
    }
}

// The member bodies are visible only in this source, so these two instantiations provide the code
// for the extern declarations in the header. Another string type needs a line in both places.
template class MSXML6StoreTmpl<std::u16string, WCHAR>;
template class MSXML6StoreTmpl<BSTR, WCHAR>;
