#pragma once

// The typed operations of the XML store over a value string type T: parse
// and load, select, read and write texts, values and attributes, add
// elements, save, and validate against schemas. Names, paths and values
// written are plain wide C strings; T receives the texts handed back and is
// left unchanged when an operation fails. Implemented by MSXML6StoreTmpl.
#include "platform/windows.h"
#include "support/xml/xml_store_root.h"

template <class T, class CharT = WCHAR>
class XmlStoreTmpl : public virtual XmlStoreRoot {
public:
    // A fresh document from the text; false (and an empty document) when it
    // does not parse.
    virtual bool ParseXML(const CharT* xml) = 0;
    // The XML of the document element.
    virtual bool GetXML(T& out) = 0;
    virtual bool GetContextXML(T& out) = 0;
    // Selects the first node of an XPath as context and current node.
    virtual bool SetContext(const CharT* path) = 0;
    virtual bool GetCurrentNodeName(T& out) = 0;
    // Appends a new element to the context node (to the document without
    // one); it becomes context and current.
    virtual bool AddElementNS(const CharT* name, const CharT* namespaceUri) = 0;
    virtual bool AddElement(const CharT* name) = 0;
    virtual bool SetAttribute(const CharT* name, const CharT* value) = 0;
    virtual bool GetAttribute(const CharT* name, T& out) = 0;
    virtual bool SetAttributeInt(const CharT* name, int value) = 0;
    virtual int GetAttributeLength(const CharT* name) = 0;
    virtual int GetAttributeInt(const CharT* name, int defaultValue) = 0;
    virtual bool RemoveAttribute(const CharT* name) = 0;
    virtual bool SetText(const CharT* value) = 0;
    // Sets the text of the node the path selects from the context node, or
    // adds a child element of that name; the position does not move.
    virtual bool SetString(const CharT* path, const CharT* value) = 0;
    virtual bool SetInt(const CharT* path, int value) = 0;
    virtual bool GetText(T& out) = 0;
    virtual bool GetString(const CharT* path, T& out) = 0;
    virtual int GetValueLength(const CharT* path) = 0;
    virtual int GetInt(const CharT* path, int defaultValue) = 0;
    virtual bool Save(const CharT* fileName) = 0;
    // A fresh document from a file (a document type declaration allowed).
    virtual bool Load(const CharT* fileName) = 0;
    virtual bool AddSchema(const CharT* namespaceUri, const CharT* schema) = 0;
    virtual bool ClearSchemas() = 0;
    virtual bool Validate() = 0;
};
