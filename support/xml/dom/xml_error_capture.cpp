/*
 * Diverts libxml2's structured and generic error handlers to the capture object and turns their
 * reports into a list of issues with UTF-16 text. The constructor remembers the handlers in force
 * and the destructor puts them back, so nested captures must end in the reverse order of their
 * creation. A structured report becomes an issue at once, while generic text waits in a buffer
 * until a line feed completes it.
 */
#include "support/xml/dom/xml_error_capture.h"

#include <libxml/globals.h>
#include <libxml/xmlerror.h>

#include <cstdarg>
#include <cstdio>

#include "platform/base/wide_string.h"

namespace xmldom {

namespace {

std::u16string TrimmedMessage(const char* text)
{
    std::string s = text != nullptr ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return platform::Utf8ToUtf16(s);
}

}  // namespace

XmlErrorCapture::XmlErrorCapture()
    : m_previousStructured(xmlStructuredError),
      m_previousStructuredContext(xmlStructuredErrorContext),
      m_previousGeneric(xmlGenericError),
      m_previousGenericContext(xmlGenericErrorContext)
{
    xmlSetStructuredErrorFunc(this, &XmlErrorCapture::OnStructuredError);
    xmlSetGenericErrorFunc(this, &XmlErrorCapture::OnGenericError);
}

XmlErrorCapture::~XmlErrorCapture()
{
    if (!m_pendingGeneric.empty()) AddGenericText("\n");
    xmlSetStructuredErrorFunc(m_previousStructuredContext, m_previousStructured);
    xmlSetGenericErrorFunc(m_previousGenericContext, m_previousGeneric);
}

void XmlErrorCapture::Add(int line, std::u16string message, bool warning)
{
    // An issue that finds no memory is dropped: the caller may be a C library callback, through
    // which no exception should pass.
    try {
        m_issues.push_back({line, warning, std::move(message)});
    } catch (...) {
    }
}

void XmlErrorCapture::AddFirst(int line, std::u16string message)
{
    try {
        // Stored as an error at the front, so FirstError returns it even when the library reported
        // others earlier.
        m_issues.insert(m_issues.begin(), XmlIssue{line, false, std::move(message)});
    } catch (...) {
    }
}

const XmlIssue* XmlErrorCapture::FirstError() const
{
    for (const XmlIssue& issue : m_issues) {
        if (!issue.warning) return &issue;
    }
    return nullptr;
}

void XmlErrorCapture::OnStructuredError(void* capture, xmlErrorPtr e)
{
    auto* self = static_cast<XmlErrorCapture*>(capture);
    if (self == nullptr || e == nullptr) return;
    self->Add(e->line, TrimmedMessage(e->message), e->level == XML_ERR_WARNING);
}

void XmlErrorCapture::OnGenericError(void* capture, const char* format, ...)
{
    auto* self = static_cast<XmlErrorCapture*>(capture);
    if (self == nullptr || format == nullptr) return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // A piece longer than 1023 bytes is cut to fit, still with its terminating zero.
    const int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    try {
        self->AddGenericText(buffer);
    } catch (...) {
    }
}

// Generic messages come in pieces; a line feed ends one.
void XmlErrorCapture::AddGenericText(const std::string& text)
{
    m_pendingGeneric += text;
    size_t end;
    // One piece can complete several messages or none: with "a" pending, "b\nc" records "ab" and
    // leaves "c" waiting.
    while ((end = m_pendingGeneric.find('\n')) != std::string::npos) {
        const std::string line = m_pendingGeneric.substr(0, end);
        m_pendingGeneric.erase(0, end + 1);
        if (!line.empty()) Add(0, TrimmedMessage(line.c_str()));
    }
}

}  // namespace xmldom
