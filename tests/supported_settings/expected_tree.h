#pragma once

// The element tree that a table of document facts describes, and its
// comparison with a parsed document.
#include <libxml/tree.h>

#include <list>
#include <map>
#include <string>
#include <vector>

#include "tests/supported_settings/document_facts.h"

namespace j82test {

struct ExpectedNode {
    std::string name;
    std::map<std::string, std::string> attributes;  // the exact set; "xmlns" for a default-namespace declaration
    bool hasText = false;
    std::string text;
    bool gamma = false;  // holds a gamma table; its text is checked on its own
    std::list<ExpectedNode> children;
};

ExpectedNode BuildExpectedTree(const std::vector<Fact>& facts);

// Every way in which the element `actual` and its subtree differ from
// `expected`: names, attributes, texts, the order of children, and any node
// the facts do not account for (comments, processing instructions, stray text
// between elements). Empty when they match.
std::vector<std::string> Differences(xmlNodePtr actual, const ExpectedNode& expected);

}  // namespace j82test
