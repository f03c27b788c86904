#pragma once

// The typed operations of the XML store, written once over the value string
// type T. Six string traits, implemented by the concrete stores, adapt them
// to T: texts come out of the document as COM strings and reach T through
// BSTRToValue.
#include <optional>
#include <string>

#include "support/xml/msxml6_root.h"
#include "support/xml/xml_store_tmpl.h"

template <class T, class CharT = WCHAR>
class MSXML6StoreTmpl : public XmlStoreTmpl<T, CharT>, public virtual MSXML6Root {
    J82_LOG_CLIENT_OVERRIDES(u"MSXML6StoreTmpl")

public:
    bool ParseXML(const CharT* xml) override;
    bool GetXML(T& out) override;
    bool GetContextXML(T& out) override;
    bool SetContext(const CharT* path) override;
    bool GetCurrentNodeName(T& out) override;
    bool AddElementNS(const CharT* name, const CharT* namespaceUri) override;
    bool AddElement(const CharT* name) override;
    bool SetAttribute(const CharT* name, const CharT* value) override;
    bool GetAttribute(const CharT* name, T& out) override;
    bool SetAttributeInt(const CharT* name, int value) override;
    int GetAttributeLength(const CharT* name) override;
    int GetAttributeInt(const CharT* name, int defaultValue) override;
    bool RemoveAttribute(const CharT* name) override;
    bool SetText(const CharT* value) override;
    bool SetString(const CharT* path, const CharT* value) override;
    bool SetInt(const CharT* path, int value) override;
    bool GetText(T& out) override;
    bool GetString(const CharT* path, T& out) override;
    int GetValueLength(const CharT* path) override;
    int GetInt(const CharT* path, int defaultValue) override;
    bool Save(const CharT* fileName) override;
    bool Load(const CharT* fileName) override;
    bool AddSchema(const CharT* namespaceUri, const CharT* schema) override;
    bool ClearSchemas() override;
    bool Validate() override;

    // String traits.
    // When *buffer is null, a new buffer of 32 characters; writes the value
    // with "%d" under the "C" locale. FreeText frees it.
    virtual void IntToText(CharT** buffer, int value) = 0;
    virtual void BSTRToValue(T& out, BSTR text) = 0;
    virtual void ValueToBSTR(const T& value, BSTR* out) = 0;
    virtual void CharsToBSTR(const CharT* chars, BSTR* out) = 0;
    virtual void FreeText(CharT** buffer) = 0;
    // The characters of a value; mustFree tells whether the caller frees them.
    virtual const CharT* ValueChars(const T& value, bool& mustFree) = 0;

private:
    // Hands a text to the caller's T; false when no COM string could be made.
    bool Hand(T& out, const std::u16string& text);
    // The text of the first node the path selects from the context node.
    bool FindText(const CharT* path, std::u16string& text);
    // The attribute of the context element; none without a context or name.
    std::optional<std::u16string> ContextAttribute(const CharT* name);
    // Writes the value as text ("%d") through set, which takes the text.
    template <class Set>
    bool SetIntAsText(int value, Set set);
};

extern template class MSXML6StoreTmpl<std::u16string, WCHAR>;
extern template class MSXML6StoreTmpl<BSTR, WCHAR>;
