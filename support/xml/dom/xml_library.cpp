/*
 * Starts libxml2 through std::call_once, so threads arriving together wait until xmlInitParser has
 * finished.
 */
#include "support/xml/dom/xml_library.h"

#include <libxml/parser.h>

#include <mutex>

namespace xmldom {

void EnsureXmlLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace xmldom
