#pragma once

// An XML document's text laid out for a person: each element on a line of
// its own, indented two spaces a level; an element that holds only text
// stays on one line with it. The text itself is not changed.
#include <string>

namespace j82scan {

std::string IndentXml(const std::string& xml);

}  // namespace j82scan
