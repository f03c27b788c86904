/*
 * Keeps a position inside a parsed document and navigates, copies, deletes and reads around it.
 * All state sits in m_state, which the typed store methods share: the document, the context node
 * that edits and text reads act on, the current node that child and sibling moves start from, and
 * the selection that MoveToNextMatch consumes. Moves end in MoveTo, which sets context and current
 * together, or leaves both alone when there is no target. Initialize has to supply a document
 * before a path can be selected.
 */
#include "support/xml/msxml6_store_base.h"

#include "support/utilities/format_utils.h"
#include "support/xml/dom/xml_error_capture.h"
#include "support/xml/dom/xml_library.h"
#include "support/xml/dom/xml_node.h"
#include "support/xml/dom/xml_schema_collection.h"
#include "support/xml/dom/xml_serializer.h"
#include "support/xml/dom/xml_text.h"
#include "support/xml/dom/xml_tree_edit.h"
#include "support/xml/dom/xml_xpath.h"

using xmldom::XmlDocumentPtr;
using xmldom::XmlErrorCapture;
using xmldom::XmlNodeRef;

MSXML6StoreBase::MSXML6StoreBase() = default;

// Within a destructor the virtual call resolves to this class's Close, and m_state, held in a
// virtual base, is still alive.
MSXML6StoreBase::~MSXML6StoreBase() { Close(); }

bool MSXML6StoreBase::Initialize()
{
    try {
        if (m_state.document) Close();
        m_state.context.Reset();
        m_state.current.Reset();
        m_state.selection.reset();
        // The library has to be ready before xmlNewDoc, the first direct library call here.
        xmldom::EnsureXmlLibrary();
        xmlDocPtr document = xmlNewDoc(BAD_CAST "1.0");
        if (document != nullptr) {
            try {
                // Until the holder exists nothing owns the raw document, so the catch frees it.
                // The holder then stays null and the code below reports E_OUTOFMEMORY.
                m_state.document = std::make_shared<xmldom::XmlDocumentHolder>(document);
            } catch (...) {
                xmlFreeDoc(document);
            }
        }
        m_state.lastResult = m_state.document ? S_OK : E_OUTOFMEMORY;
        if (!m_state.document) {
            LOG_ERROR_MSG(u"MSXML6StoreBase::Initialize failed, hr=%x\n", m_state.lastResult);
            m_state.schemas.reset();
            return false;
        }
        return true;
    } catch (...) {
        m_state.document.reset();
        m_state.schemas.reset();
        return false;
    }
}

// Schemas go together with the document, while lastResult keeps its value. A saved context has its
// own document pointer and is not affected by these resets.
void MSXML6StoreBase::Close()
{
    m_state.context.Reset();
    m_state.current.Reset();
    m_state.selection.reset();
    m_state.document.reset();
    m_state.schemas.reset();
}

// The store must have been created with new, and the pointer is dead after this call.
void MSXML6StoreBase::Destroy() { delete this; }

// The selection is left alone, so MoveToNextMatch can carry on after a step to a parent or child.
bool MSXML6StoreBase::MoveTo(const XmlDocumentPtr& document, xmlNodePtr node)
{
    if (node == nullptr) return false;
    m_state.context = XmlNodeRef{document, node};
    m_state.current = m_state.context;
    return true;
}

bool MSXML6StoreBase::SelectPath(const WCHAR* path)
{
    try {
        if (path == nullptr) return false;
        const std::u16string_view text(path);
        // This comes before the selection is reset, so a step up keeps the remaining matches.
        if (text == u"..") return MoveToParent();
        m_state.selection.reset();
        if (!m_state.document) return false;

        XmlNodeRef from;
        if (m_state.context && !xmldom::IsAbsolutePath(text)) {
            from = m_state.context;
        } else {
            xmlNodePtr root = xmldom::DocumentElementOf(m_state.document->Document());
            if (root == nullptr) {
                // A document without a root element, as Initialize leaves it, ends here with
                // S_FALSE.
                m_state.lastResult = S_FALSE;
                return false;
            }
            from = XmlNodeRef{m_state.document, root};
        }

        XmlErrorCapture capture;
        auto nodes = xmldom::SelectNodes(*from.document, from.node, text);
        LogLibraryMessages(path, capture);
        // No list means the path could not be evaluated. An empty list still sets S_OK, and the
        // method then returns false because MoveTo gets no node.
        if (!nodes) {
            m_state.lastResult = E_FAIL;
            return false;
        }
        m_state.lastResult = S_OK;
        auto selection = std::make_shared<xmldom::XmlSelection>();
        selection->document = from.document;
        selection->nodes = std::move(*nodes);
        m_state.selection = selection;
        return MoveTo(from.document, selection->NextNode());
    } catch (...) {
        return false;
    }
}

// Selecting "/" replaces any pending matches and already moves the position, so a failure of the
// second step leaves the store there. It also sets current, which keeps MoveToFirstChild from
// calling back into this method.
bool MSXML6StoreBase::SeekRootNode()
{
    if (!SelectPath(u"/")) return false;
    return MoveToFirstChild();
}

bool MSXML6StoreBase::MoveToParent()
{
    if (!m_state.context) return false;
    // The copy keeps the argument independent of m_state.context, which MoveTo assigns.
    const XmlDocumentPtr document = m_state.context.document;
    return MoveTo(document, xmldom::ParentOf(m_state.context.node));
}

// Without a current node the root is sought first and the step is taken from there: for
// <a><b/></a> the first call lands on b, not a.
bool MSXML6StoreBase::MoveToFirstChild()
{
    if (!m_state.current && !SeekRootNode()) return false;
    const XmlDocumentPtr document = m_state.current.document;
    return MoveTo(document, xmldom::FirstChildOf(m_state.current.node));
}

bool MSXML6StoreBase::MoveToNextSibling()
{
    if (!m_state.current && !SeekRootNode()) return false;
    const XmlDocumentPtr document = m_state.current.document;
    return MoveTo(document, xmldom::NextSiblingOf(m_state.current.node));
}

// The next node comes from the selection, wherever the position has moved since. Once the matches
// are used up, the position stays put.
bool MSXML6StoreBase::MoveToNextMatch()
{
    if (!m_state.context || !m_state.selection) return false;
    const XmlDocumentPtr document = m_state.selection->document;
    return MoveTo(document, m_state.selection->NextNode());
}

// Counts UTF-16 units without a terminator. Asking without a current node moves the position to
// the root as a side effect.
int MSXML6StoreBase::GetNodeNameLength()
{
    try {
        if (!m_state.current && !SeekRootNode()) return 0;
        return static_cast<int>(xmldom::NodeName(m_state.current.node).size());
    } catch (...) {
        return 0;
    }
}

// The cast is to the shared base, so stores of different string types can be combined. The clone
// is not linked anywhere yet: the caller must link it or free it.
xmlNodePtr MSXML6StoreBase::CloneContextOf(XmlStoreRoot* other)
{
    auto* source = dynamic_cast<MSXML6StoreBase*>(other);
    if (source == nullptr || !source->m_state.context || !m_state.context) return nullptr;
    return xmldom::CloneInto(xmldom::DocumentOf(m_state.context.node), source->m_state.context.node);
}

bool MSXML6StoreBase::AppendStore(XmlStoreRoot* other)
{
    try {
        XmlErrorCapture capture;
        xmlNodePtr clone = CloneContextOf(other);
        LogLibraryMessages(u"AppendStore", capture);
        if (clone == nullptr) return false;
        xmlNodePtr parent = m_state.context.node;
        // The check precedes linking, and a refused clone has no owner, so it is freed here.
        if (!xmldom::MayHoldChild(parent, clone)) {
            xmlFreeNode(clone);
            m_state.lastResult = E_FAIL;
            return false;
        }
        xmldom::LinkLastChild(parent, clone);
        m_state.lastResult = S_OK;
        const XmlDocumentPtr document = m_state.context.document;
        // The clone becomes the context, so a second append nests inside the first. Call
        // MoveToParent in between to get siblings.
        return MoveTo(document, clone);
    } catch (...) {
        return false;
    }
}

bool MSXML6StoreBase::ReplaceWithStore(XmlStoreRoot* other)
{
    try {
        XmlErrorCapture capture;
        xmlNodePtr clone = CloneContextOf(other);
        LogLibraryMessages(u"ReplaceWithStore", capture);
        if (clone == nullptr) return false;
        xmlNodePtr old = m_state.context.node;
        xmlNodePtr parent = xmldom::ParentOf(old);
        if (parent == nullptr || !xmldom::MayHoldChild(parent, clone, old)) {
            xmlFreeNode(clone);
            m_state.lastResult = E_FAIL;
            return false;
        }
        const XmlDocumentPtr document = m_state.context.document;
        xmldom::LinkInPlaceOf(old, clone);
        // The replaced node goes to the document holder instead of being freed here, as a
        // selection or saved position may still refer to it.
        document->KeepUnlinked(old);
        m_state.lastResult = S_OK;
        return MoveTo(document, clone);
    } catch (...) {
        return false;
    }
}

bool MSXML6StoreBase::DeleteNode()
{
    try {
        if (!m_state.context) return false;
        xmlNodePtr node = m_state.context.node;
        // The parent is read before the removal because it becomes the new position. A node
        // without one is not deleted.
        xmlNodePtr parent = xmldom::ParentOf(node);
        if (parent == nullptr) return false;
        const XmlDocumentPtr document = m_state.context.document;
        xmldom::RemoveFromTree(*document, node);
        return MoveTo(document, parent);
    } catch (...) {
        return false;
    }
}

XmlStoreContext* MSXML6StoreBase::SaveContext()
{
    if (!m_state.context) return nullptr;
    try {
        // The selection pointer is copied, not the list behind it, so matches consumed after
        // saving stay consumed on restore unless SelectPath has started a new selection.
        return new XmlStoreContext{m_state.context, m_state.current, m_state.selection};
    } catch (...) {
        return nullptr;
    }
}

void MSXML6StoreBase::FreeContext(XmlStoreContext* saved) { delete saved; }

// The saved object is only copied from, so it can be restored again and still needs FreeContext.
void MSXML6StoreBase::RestoreContext(XmlStoreContext* saved)
{
    if (saved == nullptr) return;
    m_state.context = saved->context;
    m_state.current = saved->current;
    m_state.selection = saved->selection;
}

bool MSXML6StoreBase::SetTextInt(int value)
{
    try {
        if (!m_state.context) return false;
        // The longest value, -2147483648, takes 11 characters and a terminator, so it fits.
        WCHAR text[31];
        if (FormatBuffer(text, 31, u"%d", value) < 0) return false;
        XmlErrorCapture capture;
        const bool set = xmldom::SetNodeText(*m_state.context.document, m_state.context.node, text);
        LogLibraryMessages(u"SetTextInt", capture);
        m_state.lastResult = set ? S_OK : E_FAIL;
        return set;
    } catch (...) {
        return false;
    }
}

int MSXML6StoreBase::GetTextLength()
{
    try {
        if (!m_state.context) return 0;
        return static_cast<int>(xmldom::NodeText(m_state.context.node).size());
    } catch (...) {
        return 0;
    }
}

// The default covers a missing context or an exception; any text, even an empty one, goes to
// ReadDecimal.
int MSXML6StoreBase::GetTextInt(int defaultValue)
{
    try {
        if (!m_state.context) return defaultValue;
        return xmldom::ReadDecimal(xmldom::NodeText(m_state.context.node));
    } catch (...) {
        return defaultValue;
    }
}

void MSXML6StoreBase::ShowContext()
{
    try {
        std::u16string text = u"Context is Null.";
        if (m_state.context) {
            XmlErrorCapture capture;
            text = xmldom::NodeXml(m_state.context.node).value_or(u"");
        }
        LOG_INFO_MSG(u"Document from Context\n%s\n", text.c_str());
    } catch (...) {
    }
}
