/*
 * Builds a libxml2 tree from UTF-16 text or from the raw bytes of a file, and returns null with
 * the reason in the capture when that fails. Both entry points go through Parse, which installs
 * its own SAX hooks, rejects what is not well formed, expands entity references and then removes
 * white-space text. The expansion must come before the removal, because copied entity content can
 * bring in such text too. A document that is returned belongs to the caller.
 */
#include "support/xml/dom/xml_parser.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <vector>

#include "support/xml/dom/xml_library.h"
#include "support/xml/dom/xml_text.h"

namespace xmldom {

namespace {

// Copies made by entity expansion in one file, at most.
constexpr size_t kExpansionNodeLimit = 1000000;
// 16 * 1048576 = 16777216 bytes, counted in the UTF-8 the tree holds. Reaching the limit exactly
// is still allowed.
constexpr size_t kExpansionByteLimit = 16u << 20;

// XML_PARSE_NOENT is left out on purpose: references then stay in the tree as nodes, and
// EntityExpander can count each copy it makes. NONET forbids network access, and BIG_LINES allows
// line numbers above 65535.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_BIG_LINES;

// Carries the DOCTYPE rule from Parse to OnInternalSubset, and the fact and line of a refusal
// back.
struct ParseRun {
    bool refuseDoctype = false;
    bool doctypeRefused = false;
    int doctypeLine = 0;
};

// The hook receives only the parser context, so it finds its run here. The pointer is per thread,
// which keeps parallel parses apart, and names a local of Parse, so it must be put back before
// Parse returns.
thread_local ParseRun* t_run = nullptr;

void OnInternalSubset(void* context, const xmlChar* name, const xmlChar* externalId, const xmlChar* systemId)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    if (t_run != nullptr && t_run->refuseDoctype) {
        t_run->doctypeRefused = true;
        t_run->doctypeLine = xmlSAX2GetLineNumber(context);
        // Stops before the declarations of the internal subset are read, so no entity gets
        // defined.
        xmlStopParser(parser);
        return;
    }
    // The default handler creates the document type node, in which the internal entities are later
    // looked up.
    xmlSAX2InternalSubset(context, name, externalId, systemId);
}

// The external subset is never read, nor any external entity.
void OnExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}
xmlParserInputPtr OnResolveEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }

bool IsWhiteSpaceOnly(const xmlChar* text)
{
    if (text == nullptr) return true;
    for (; *text != 0; ++text) {
        if (!IsXmlSpace(*text)) return false;
    }
    return true;
}

// Next node in document order under top, children first (elements only
// have children worth walking).
xmlNodePtr NextInOrder(xmlNodePtr node, xmlNodePtr top, bool enterChildren)
{
    if (enterChildren && node->children != nullptr &&
        (node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE)) {
        return node->children;
    }
    // Climbs to the nearest ancestor with a next sibling, but never past top. If top holds a and
    // c, and a holds b, then c follows b and null follows c. With enterChildren false the node's
    // own subtree is skipped.
    while (node != top) {
        if (node->next != nullptr) return node->next;
        node = node->parent;
        if (node == nullptr) return nullptr;
    }
    return nullptr;
}

void DropWhiteSpaceText(xmlDocPtr document)
{
    xmlNodePtr top = reinterpret_cast<xmlNodePtr>(document);
    std::vector<xmlNodePtr> dropped;
    for (xmlNodePtr node = top; node != nullptr; node = NextInOrder(node, top, true)) {
        // Only plain text nodes qualify, so a CDATA section of blanks stays.
        // xmlNodeGetSpacePreserve gives 1 where xml:space="preserve" is in force; 0 and -1 let the
        // text go.
        if (node->type == XML_TEXT_NODE && IsWhiteSpaceOnly(node->content) &&
            xmlNodeGetSpacePreserve(node->parent) != 1) {
            dropped.push_back(node);
        }
    }
    // Freed only after the walk, which still needs the next and parent pointers of the node it
    // stands on.
    for (xmlNodePtr node : dropped) {
        xmlUnlinkNode(node);
        xmlFreeNode(node);
    }
}

// Both counters run on over all references of the document and are not reset, so an instance
// serves one Run.
class EntityExpander {
public:
    explicit EntityExpander(xmlDocPtr document) : m_document(document) {}

    // Replaces every entity reference (in content and in attribute values)
    // by a copy of the internal entity's content; references to external
    // entities, which are never read, are dropped. False when the copies
    // would exceed the budget.
    bool Run(XmlErrorCapture& capture)
    {
        xmlNodePtr top = reinterpret_cast<xmlNodePtr>(m_document);
        xmlNodePtr node = top;
        while (node != nullptr) {
            if (node->type == XML_ELEMENT_NODE) {
                // NextInOrder does not visit attributes, so their values are expanded when the
                // walk reaches the element, including elements that came in with a copy.
                for (xmlAttrPtr a = node->properties; a != nullptr; a = a->next) {
                    if (!ExpandList(reinterpret_cast<xmlNodePtr>(a), capture)) return false;
                }
            }
            if (node->type == XML_ENTITY_REF_NODE) {
                xmlNodePtr first = nullptr;
                xmlNodePtr after = nullptr;
                if (!Replace(node, first, after, capture)) return false;
                // Goes on with the first inserted node, so references inside the copy are expanded
                // and charged too. If a is just ten references to b, b ten to c, and c one text, a
                // reference to a costs 10 + 100 + 100 = 210 nodes. The old node is freed by now
                // and must not be used to find the next one.
                node = first != nullptr ? first : after;
                continue;
            }
            node = NextInOrder(node, top, true);
        }
        return true;
    }

private:
    // Expands references among the children of an attribute.
    bool ExpandList(xmlNodePtr parent, XmlErrorCapture& capture)
    {
        xmlNodePtr child = parent->children;
        while (child != nullptr) {
            if (child->type != XML_ENTITY_REF_NODE) {
                child = child->next;
                continue;
            }
            xmlNodePtr first = nullptr;
            xmlNodePtr after = nullptr;
            if (!Replace(child, first, after, capture)) return false;
            // Inserted nodes are scanned again for nested references. For an attribute, after is
            // simply the next child, and null ends the loop.
            child = first != nullptr ? first : after;
        }
        return true;
    }

    // Puts a copy of the entity's content where the reference stands and
    // frees the reference. first: the first node put in; after: the node
    // that follows in document order when nothing was put in.
    bool Replace(xmlNodePtr reference, xmlNodePtr& first, xmlNodePtr& after, XmlErrorCapture& capture)
    {
        xmlNodePtr copies = nullptr;
        xmlEntityPtr entity = xmlGetDocEntity(m_document, reference->name);
        if (entity != nullptr && entity->etype == XML_INTERNAL_GENERAL_ENTITY) {
            // An entity with a parsed node list is charged before anything is copied. One with
            // only its text must first be split into nodes, so it is charged afterwards and the
            // nodes are freed on refusal.
            if (entity->children != nullptr) {
                if (!Charge(entity->children, capture)) return false;
                copies = xmlDocCopyNodeList(m_document, entity->children);
            } else if (entity->content != nullptr) {
                copies = xmlStringGetNodeList(m_document, entity->content);
                if (copies != nullptr && !Charge(copies, capture)) {
                    xmlFreeNodeList(copies);
                    return false;
                }
            }
        }
        xmlNodePtr parent = reference->parent;
        after = reference->next;
        // Found while the reference is still linked, as unlinking clears its pointers. At the end
        // of a list the walk continues behind the parent, whose children are done. An attribute is
        // left out because its list ends there.
        if (after == nullptr && parent != nullptr && parent->type != XML_ATTRIBUTE_NODE) {
            after = NextInOrder(parent, reinterpret_cast<xmlNodePtr>(m_document), false);
        }
        first = copies;
        while (copies != nullptr) {
            // The library's insert functions may merge neighbouring text nodes and free one of
            // them, which could leave first pointing at freed memory.
            xmlNodePtr next = copies->next;
            // Linked before the reference, one by one, without merging.
            copies->parent = parent;
            copies->next = reference;
            copies->prev = reference->prev;
            if (reference->prev != nullptr) {
                reference->prev->next = copies;
            } else if (parent != nullptr) {
                parent->children = copies;
            }
            reference->prev = copies;
            copies = next;
        }
        // Until now the reference stood behind the copies, so the parent's last pointer needed no
        // change; unlinking moves it to the last copy.
        xmlUnlinkNode(reference);
        xmlFreeNode(reference);
        return true;
    }

    // Counts what a copy of the list costs against the budget.
    bool Charge(xmlNodePtr list, XmlErrorCapture& capture)
    {
        for (xmlNodePtr top = list; top != nullptr; top = top->next) {
            for (xmlNodePtr node = top; node != nullptr; node = NextInOrder(node, top, true)) {
                ++m_nodes;
                // Counts the stored text of the node; the text in an element's attributes is added
                // below, since the walk does not reach it.
                if (node->content != nullptr && node->type != XML_ELEMENT_NODE) {
                    m_bytes += xmlStrlen(node->content);
                }
                if (node->type == XML_ELEMENT_NODE) {
                    for (xmlAttrPtr a = node->properties; a != nullptr; a = a->next) {
                        for (xmlNodePtr t = a->children; t != nullptr; t = t->next) {
                            ++m_nodes;
                            if (t->content != nullptr) m_bytes += xmlStrlen(t->content);
                        }
                    }
                }
                // Tested at every node, so a huge list is given up early. For an entity of 1048576
                // bytes of text, 16 references just fit and the 17th fails.
                if (m_nodes > kExpansionNodeLimit || m_bytes > kExpansionByteLimit) {
                    capture.AddFirst(0, u"Entity expansion exceeds the limit of this parser.");
                    return false;
                }
            }
        }
        return true;
    }

    xmlDocPtr m_document;
    size_t m_nodes = 0;
    size_t m_bytes = 0;
};

xmlDocPtr Parse(const char* data, size_t size, const char* encoding, int options, bool refuseDoctype,
                XmlErrorCapture& capture)
{
    EnsureXmlLibrary();
    // The parser takes the size as an int, and a larger value would not survive the cast below.
    if (size > static_cast<size_t>(INT_MAX)) {
        capture.AddFirst(0, u"The document is too large.");
        return nullptr;
    }
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (parser == nullptr) {
        capture.AddFirst(0, u"Out of memory.");
        return nullptr;
    }
    // The handler table belongs to this parser context, so other users of the library in the
    // process keep their own handlers.
    parser->sax->internalSubset = OnInternalSubset;
    parser->sax->externalSubset = OnExternalSubset;
    parser->sax->resolveEntity = OnResolveEntity;

    ParseRun run;
    run.refuseDoctype = refuseDoctype;
    // Kept so that a parse started while another runs on this thread gives the outer one its run
    // back.
    ParseRun* previous = t_run;
    t_run = &run;
    // A null data pointer is an empty text to the parser's callers but an
    // error to the parser.
    static const char empty[] = "";
    xmlDocPtr document =
        xmlCtxtReadMemory(parser, data != nullptr ? data : empty, static_cast<int>(size), nullptr, encoding, options);
    t_run = previous;

    // Read before the context is freed. An undeclared prefix clears only nsWellFormed and can
    // still leave a document, which is then discarded below.
    const bool wellFormed = parser->wellFormed != 0 && parser->nsWellFormed != 0;
    xmlFreeParserCtxt(parser);
    if (run.doctypeRefused) {
        // Placed in front of whatever the library reported about the stopped parse, so the refusal
        // is the first error.
        capture.AddFirst(run.doctypeLine, u"DTD is prohibited.");
        if (document != nullptr) xmlFreeDoc(document);
        return nullptr;
    }
    if (document != nullptr && !wellFormed) {
        xmlFreeDoc(document);
        document = nullptr;
    }
    if (document == nullptr) {
        // Keeps a null result from coming without an error when the library reported none, or only
        // warnings.
        if (capture.FirstError() == nullptr) capture.AddFirst(0, u"The document could not be parsed.");
        return nullptr;
    }
    if (!EntityExpander(document).Run(capture)) {
        xmlFreeDoc(document);
        return nullptr;
    }
    DropWhiteSpaceText(document);
    return document;
}

}  // namespace

xmlDocPtr ParseXmlText(std::u16string_view text, XmlErrorCapture& capture)
{
    // A leading byte order mark is not part of the text. Only one is removed.
    if (!text.empty() && text[0] == u'\xFEFF') text.remove_prefix(1);
    const std::string utf8 = ToUtf8(text);
    // The text is UTF-8 by now, whatever its XML declaration says, so IGNORE_ENC keeps a declared
    // "UTF-16" from being applied. A DOCTYPE is refused here.
    return Parse(utf8.data(), utf8.size(), "UTF-8", kParseOptions | XML_PARSE_IGNORE_ENC, true, capture);
}

xmlDocPtr ParseXmlFileBytes(const std::string& bytes, XmlErrorCapture& capture)
{
    // With no encoding given, the parser finds it from the byte order mark or the XML declaration.
    // A DOCTYPE is accepted, so internal entities work in files.
    return Parse(bytes.data(), bytes.size(), nullptr, kParseOptions, false, capture);
}

}  // namespace xmldom
