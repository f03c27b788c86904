/*
 * Evaluates XPath expressions over a holder's tree. SelectNodes works in the holder's reused
 * context and returns pointers to nodes that the tree still owns.
 */
#include "support/xml/dom/xml_xpath.h"

#include <libxml/xpath.h>

#include <string>

#include "support/xml/dom/xml_library.h"
#include "support/xml/dom/xml_node.h"
#include "support/xml/dom/xml_text.h"

namespace xmldom {

std::optional<std::vector<xmlNodePtr>> SelectNodes(XmlDocumentHolder& holder, xmlNodePtr context,
                                                   std::u16string_view path)
{
    xmlDocPtr document = DocumentOf(context);
    if (document == nullptr || document != holder.Document()) return std::nullopt;
    EnsureXmlLibrary();
    const std::string expression = ToUtf8(path);
    // The library would stop at the NUL and evaluate a shortened expression.
    if (expression.find('\0') != std::string::npos) return std::nullopt;
    xmlXPathContextPtr xpath = holder.XPathContext().ForQuery(document, context);
    if (xpath == nullptr) return std::nullopt;
    std::optional<std::vector<xmlNodePtr>> nodes;
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST expression.c_str(), xpath);
    if (result != nullptr && result->type == XPATH_NODESET) {
        // From here an empty vector means that the expression matched nothing, while no value at
        // all means that it failed or gave a number, string or boolean. The library may represent
        // an empty set by a null nodesetval.
        nodes.emplace();
        if (xmlNodeSetPtr set = result->nodesetval) {
            nodes->reserve(static_cast<size_t>(set->nodeNr));
            for (int i = 0; i < set->nodeNr; ++i) {
                if (IsStoreNode(set->nodeTab[i])) nodes->push_back(set->nodeTab[i]);
            }
        }
    }
    if (result != nullptr) xmlXPathFreeObject(result);
    return nodes;
}

bool IsAbsolutePath(std::u16string_view path)
{
    size_t i = 0;
    while (i < path.size() && IsXmlSpace(path[i])) ++i;
    return i < path.size() && path[i] == u'/';
}

}  // namespace xmldom
