#pragma once

// GetCurrentNodePath: the absolute path of the store's current node, as the
// settings model and the metadata writer use it to find the same setting in
// another document of the same vocabulary.
//
// From the current node up to, not including, the document node, each level
// adds "/" and the node's name, then "[@ID=...]" when the node has an ID
// attribute and "[@DependsOnValue=...]" when it has a DependsOnValue
// attribute; the levels are joined from the top down. The values are XPath
// literals (xpath_literal.h): an ordinary value stands between double
// quotes, so the ADF item's level reads /Item[@ID="ADF"]; a value holding
// quotes still selects itself and nothing else.
//
// The store's position is saved before and restored after. Without a context
// node the store starts from its first node (the document element) and is
// left there. Empty when no node name can be read.
#include <string>

#include "support/xml/xml_store.h"

std::u16string GetCurrentNodePath(MSXML6StoreBSTR& store);
