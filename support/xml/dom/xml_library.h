#pragma once

// Process-wide start of the XML library, once, before the first store uses it.
// The library is never shut down: other modules of the process may use it.
namespace xmldom {

void EnsureXmlLibrary();

}  // namespace xmldom
