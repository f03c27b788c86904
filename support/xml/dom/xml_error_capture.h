#pragma once

// Collects what the XML library reports on this thread while the object
// lives, so nothing reaches the standard error stream: the store hands the
// messages to its own log. Captures nest; the previous handlers come back
// when the object goes.
#include <libxml/xmlerror.h>

#include <string>
#include <vector>

namespace xmldom {

struct XmlIssue {
    int line = 0;          // 0 when the message names no line
    bool warning = false;  // a warning, not an error
    std::u16string message;
};

class XmlErrorCapture {
public:
    XmlErrorCapture();
    ~XmlErrorCapture();

    void Add(int line, std::u16string message, bool warning = false);
    // Puts an error in front of those already collected.
    void AddFirst(int line, std::u16string message);

    const std::vector<XmlIssue>& Issues() const { return m_issues; }
    // The first error (not a warning), or null.
    const XmlIssue* FirstError() const;

    static void OnStructuredError(void* capture, xmlErrorPtr error);
    static void OnGenericError(void* capture, const char* format, ...);

    XmlErrorCapture(const XmlErrorCapture&) = delete;
    XmlErrorCapture& operator=(const XmlErrorCapture&) = delete;

private:
    void AddGenericText(const std::string& text);

    std::vector<XmlIssue> m_issues;
    std::string m_pendingGeneric;
    xmlStructuredErrorFunc m_previousStructured;
    void* m_previousStructuredContext;
    xmlGenericErrorFunc m_previousGeneric;
    void* m_previousGenericContext;
};

}  // namespace xmldom
