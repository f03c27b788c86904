/*
 * Logs XML errors and takes freshly parsed documents into m_state. AdoptParsedDocument receives
 * the result of a parse: a null document is logged through ReportParseError, another has the
 * library's messages logged and is then wrapped in a holder. ReportParseError and
 * ReportSourceError swallow exceptions, so a failure while logging does not reach their callers.
 */
#include "support/xml/msxml6_root.h"

#include "support/xml/dom/xml_error_capture.h"

MSXML6Root::MSXML6Root() = default;
MSXML6Root::~MSXML6Root() = default;

void MSXML6Root::ReportParseError(const xmldom::XmlErrorCapture& capture)
{
    try {
        if (!J82_LOG_ON(this, LOG_ERROR)) return;
        CLogInterface* backEnd = GetLogObject();
        std::u16string timestamp = backEnd->GetTimestamp();
        const xmldom::XmlIssue* issue = capture.FirstError();
        if (issue == nullptr) return;
        std::u16string text = backEnd->FormatText(u"Parse error in line %d: %s\n", issue->line, issue->message.c_str());
        if (text.empty()) return;
        backEnd->EmitEntry(LOG_ERROR, GetCurrentProcessId(), GetCurrentThreadId(), std::move(timestamp),
                           GetFeatureName(), std::move(text));
    } catch (...) {
    }
}

void MSXML6Root::ReportSourceError(const std::u16string& source, const std::u16string& description)
{
    try {
        if (!J82_LOG_ON(this, LOG_ERROR)) return;
        CLogInterface* backEnd = GetLogObject();
        std::u16string timestamp = backEnd->GetTimestamp();
        std::u16string text = backEnd->FormatText(u"Parse error in %s: %s\n", source.c_str(), description.c_str());
        if (text.empty()) return;
        backEnd->EmitEntry(LOG_ERROR, GetCurrentProcessId(), GetCurrentThreadId(), std::move(timestamp),
                           GetFeatureName(), std::move(text));
    } catch (...) {
    }
}

void MSXML6Root::LogLibraryMessages(const WCHAR* operation, const xmldom::XmlErrorCapture& capture)
{
    for (const xmldom::XmlIssue& issue : capture.Issues()) {
        if (issue.warning) {
            LOG_WARN_MSG(u"%s: %s\n", operation, issue.message.c_str());
        } else {
            LOG_ERROR_MSG(u"%s: %s\n", operation, issue.message.c_str());
        }
    }
}

bool MSXML6Root::AdoptParsedDocument(xmlDocPtr document, const WCHAR* operation, const xmldom::XmlErrorCapture& capture)
{
    // S_FALSE is a success code in COM, so a FAILED test does not notice a parse that gave no
    // document. In that case m_state.document keeps what it held before.
    m_state.lastResult = document != nullptr ? S_OK : S_FALSE;
    if (document == nullptr) {
        ReportParseError(capture);
        return false;
    }
    LogLibraryMessages(operation, capture);
    try {
        m_state.document = std::make_shared<xmldom::XmlDocumentHolder>(document);
    } catch (...) {
        // Until the holder exists nothing else owns the document, so it is freed before the
        // exception goes on to the caller.
        xmlFreeDoc(document);
        throw;
    }
    return true;
}
