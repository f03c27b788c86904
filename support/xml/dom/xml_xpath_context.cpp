#include "support/xml/dom/xml_xpath_context.h"

#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>
#include <libxml/xpath.h>

namespace xmldom {

XmlXPathContext::~XmlXPathContext() { Release(); }

xmlXPathContextPtr XmlXPathContext::ForQuery(xmlDocPtr document, xmlNodePtr node)
{
    if (m_context == nullptr) m_context = xmlXPathNewContext(document);
    if (m_context == nullptr) return nullptr;
    xmlXPathContextPtr context = m_context;
    // What an evaluation may leave behind, put back to what a new context
    // holds. The object cache stays: it only saves allocations.
    context->doc = document;
    context->node = node;
    context->contextSize = -1;
    context->proximityPosition = -1;
    context->depth = 0;
    context->opCount = 0;
    context->function = nullptr;
    context->functionURI = nullptr;
    if (context->tmpNsList != nullptr) xmlFree(context->tmpNsList);
    context->tmpNsList = nullptr;
    context->tmpNsNr = 0;
    xmlResetError(&context->lastError);
    return context;
}

void XmlXPathContext::Release()
{
    if (m_context == nullptr) return;
    if (m_context->tmpNsList != nullptr) xmlFree(m_context->tmpNsList);
    m_context->tmpNsList = nullptr;
    xmlXPathFreeContext(m_context);
    m_context = nullptr;
}

}  // namespace xmldom
