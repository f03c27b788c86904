#pragma once

// What the supported-settings document (resource 110) holds, as one table of
// facts. Each fact places one element by its path and says what it holds;
// facts are listed in document order, so the order in which they first name
// an element is the order of that element among its siblings.
#include <string>
#include <vector>

namespace j82test {

// Where a fact's path starts.
enum FactScope : unsigned {
    kScanner = 0,      // the root element itself
    kImageSource = 1,  // every ImageSource item; '#' in the content is the source's number (1 front, 2 back)
    kColor = 2,        // every stream item of the kind (these three combine)
    kGray = 4,
    kMono = 8,
    kAllStreams = kColor | kGray | kMono,
};

enum class Form {
    Element,  // content: the element's attributes, "Name=Value" each ("xmlns=" is the empty default namespace)
    Text,     // content: the text, then the element's attributes
    Enum,     // content: the values in order; a leading '*' marks the current and default value
    Range,    // content: Minimum, Maximum, Step, Default, value
    List,     // content: one entry per item: its attributes "A=x B=y", optionally " | " and the item's text
    Gamma,    // an identity gamma table (its text is read by the gamma test)
};

struct Fact {
    unsigned scope;
    // Steps from the scope's element, '/' between them; a step may carry one
    // predicate [@Attribute='value'], which is then an attribute of the
    // element. An empty path is the scope's element itself.
    std::string path;
    Form form;
    std::vector<std::string> content;
};

const std::vector<Fact>& SupportedSettingsFacts();

}  // namespace j82test
