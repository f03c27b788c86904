#pragma once

// A document value as an XPath 1.0 string literal, for every place that puts
// a value read from a settings document (an ID, a DependsOnValue, a source
// name) into a path. XPath literals have no escapes, so the quote is chosen
// to fit the value: double quotes, or single quotes when the value holds a
// double quote, or concat() of pieces when it holds both, with each double
// quote given as '"'. The literal always selects the value itself; nothing
// in the value can end the literal early or add to the expression.
//
//     XPathLiteral(u"ADF")      -> "ADF"
//     XPathLiteral(u"a\"b")     -> 'a"b'
//     XPathLiteral(u"it's \"x\"") -> concat("it's ", '"', "x", '"')
#include <string>
#include <string_view>

std::u16string XPathLiteral(std::u16string_view value);
