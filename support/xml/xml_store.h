#pragma once

// The XML store: the system's one way of reading and writing XML. A store
// object wraps one document and a position in it (a context node, from which
// relative selections start and on which node operations act, and a current
// node, which the navigation steps move). MSXML6StoreSTL hands texts back as
// wide standard strings, MSXML6StoreBSTR as COM strings; both behave alike.
// Stores are short-lived, used by one thread at a time; stores of different
// threads are independent. Nothing throws: failures are results (false, 0 or
// the default), and the caller's out strings are left alone on failure.
//
// The document model, over libxml2:
//
// - Parsing drops text nodes that hold only XML white space (blank, tab,
//   carriage return, line feed), except where xml:space="preserve" is in
//   force. CDATA sections, comments and processing instructions are kept.
// - The text of a node:
//     element, document: the content of every text and CDATA node among its
//       descendants, in document order, joined with nothing between them;
//       comments and processing instructions add nothing; attributes are not
//       descendants;
//     attribute: its value;
//     text, CDATA section, comment, processing instruction: its content;
//   in every case trimmed of XML white space at both ends (inner white space
//   is kept as it is).
// - Node names: "#document", "#text", "#cdata-section", "#comment", the
//   target of a processing instruction, and the qualified name (prefix:name)
//   of an element or attribute.
// - The XML declaration is not a node, nor is a document type declaration:
//   the first child of the document is the document element, or a comment or
//   processing instruction in front of it.
// - ParseXML refuses a document type declaration ("DTD is prohibited.");
//   Load accepts one and expands its internal entities (within a budget that
//   stops entity bombs). External entities and external DTD subsets are
//   never read, nothing is fetched from the network, and Load and Save take
//   local file names only.
// - Wide text is converted to UTF-8 and parsed as that, whatever its encoding
//   declaration says; a leading U+FEFF is dropped. Files are read in the
//   encoding their byte-order mark and declaration give, and saved as UTF-8
//   with a declaration.
// - Element and attribute names are checked before anything is created: a
//   name that is no valid XML name (such as "A/B") makes the operation fail.
// - A document has at most one document element; adding or copying a second
//   one fails, as do text nodes directly under the document.
// - Setting the text of an element or attribute replaces its children by one
//   text node (none for an empty text); the value is plain text, so "a & b"
//   is written as a &amp; b. Adjacent text nodes are never merged.
// - An attribute has no parent and no siblings for the navigation steps and
//   DeleteNode (XPath's parent step still reaches its element); its value is
//   its first child.
// - Node lifetime: every position (context, current node, the selection, a
//   saved context) holds the document it points into, and what is taken out
//   of the tree (deleted, replaced, removed or re-texted) is kept with that
//   document until the document goes. Positions stay valid across every
//   change and across new documents in the same store.
// - Selections are XPath 1.0 over a node set: an absolute path is evaluated
//   from the document whatever the context; a relative one from the context
//   node, or from the document element when there is none; blanks between
//   tokens are allowed. An expression that is invalid or whose value is not
//   a node set selects nothing. A document's queries run in one XPath
//   context, made at its first query and kept with the document
//   (dom/xml_xpath_context.h), so a document, with every position and saved
//   context in it, stays with one thread at a time as its store does.
// - Schemas are held by target namespace; adding one checks the namespace
//   and compiles the schema at once (an import is taken without its
//   location, an include is refused); a document is validated against the
//   schema of its document element's namespace.
// - What libxml2 reports never reaches the standard error stream: parse and
//   validation errors go to the store's log as "Parse error in line %d: %s\n"
//   (when the store's feature level has the error bit), other messages under
//   the name of the operation or path that caused them.
#include "support/xml/msxml6_store_bstr.h"
#include "support/xml/msxml6_store_stl.h"
#include "support/xml/xml_store_root.h"
#include "support/xml/xml_store_tmpl.h"
