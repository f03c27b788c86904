/*
 * Turns the table of facts into a tree of expected nodes and compares a parsed libxml2 document
 * with it. BuildExpectedTree applies the facts scope by scope, because the items of one scope are
 * created by the facts of the scope above. Differences then walks both trees together and collects
 * one line of text for each mismatch, led by the path of the element, so one run can show many
 * faults. An empty result means that the two agree, except that of a gamma table only its presence
 * is checked here.
 */
#include "tests/supported_settings/expected_tree.h"

#include <sstream>

namespace j82test {

namespace {

// Empty parts are kept, and text without the separator comes back as one part. The separator must
// not be empty, or the search would never advance.
std::vector<std::string> Split(const std::string& text, const std::string& separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + separator.size();
    }
}

// Cuts at the first '=', so "xmlns=" gives the name xmlns with an empty value.
std::pair<std::string, std::string> NameValue(const std::string& pair)
{
    const size_t eq = pair.find('=');
    return {pair.substr(0, eq), eq == std::string::npos ? std::string() : pair.substr(eq + 1)};
}

// One path step: "Name" or "Name[@Attribute='value']".
ExpectedNode& Step(ExpectedNode& parent, const std::string& step)
{
    std::string name = step;
    std::string attribute;
    std::string value;
    // For "Item[@ID='ADF']", open is 4 and eq is 8: the attribute is the 2 characters from 6,
    // "ID", and the value the 15 - 8 - 4 = 3 characters from 10, "ADF".
    const size_t open = step.find("[@");
    if (open != std::string::npos) {
        name = step.substr(0, open);
        const size_t eq = step.find("='", open);
        attribute = step.substr(open + 2, eq - open - 2);
        value = step.substr(eq + 2, step.size() - eq - 4);
    }
    // Reuses a matching child, so that several facts can fill one element. Without a predicate the
    // first child of that name wins.
    for (ExpectedNode& child : parent.children) {
        if (child.name != name) continue;
        if (attribute.empty()) return child;
        auto it = child.attributes.find(attribute);
        if (it != child.attributes.end() && it->second == value) return child;
    }
    ExpectedNode& added = parent.children.emplace_back();
    added.name = name;
    if (!attribute.empty()) added.attributes[attribute] = value;
    return added;
}

// Unlike Step, always appends, as repeated Value and Item elements need.
ExpectedNode& Child(ExpectedNode& parent, const std::string& name)
{
    ExpectedNode& added = parent.children.emplace_back();
    added.name = name;
    return added;
}

// Built afresh rather than replaced in place: g++ 12 at -O3 falsely reports
// the inlined replace's copy as too large (-Wstringop-overflow).
std::string Numbered(const std::string& text, int number)
{
    const std::string digits = std::to_string(number);
    std::string numbered;
    for (const char c : text) {
        if (c == '#') {
            numbered.append(digits);
        } else {
            numbered.push_back(c);
        }
    }
    return numbered;
}

void Apply(ExpectedNode& scope, const Fact& fact, int number)
{
    ExpectedNode* node = &scope;
    // Split would turn an empty path into one empty step and so add a nameless child.
    if (!fact.path.empty()) {
        for (const std::string& step : Split(fact.path, "/")) node = &Step(*node, step);
    }
    std::vector<std::string> content;
    // Only the content is numbered; a '#' in a path stays as it is.
    for (const std::string& entry : fact.content) content.push_back(Numbered(entry, number));
    switch (fact.form) {
    case Form::Element:
        // insert keeps a value that is already there, such as one set by a predicate in the path.
        for (const std::string& pair : content) node->attributes.insert(NameValue(pair));
        break;
    case Form::Text:
        node->hasText = true;
        node->text = content.at(0);
        for (size_t i = 1; i < content.size(); ++i) node->attributes.insert(NameValue(content[i]));
        break;
    case Form::Enum: {
        ExpectedNode& list = Child(*node, "Enum");
        for (const std::string& entry : content) {
            ExpectedNode& value = Child(list, "Value");
            value.hasText = true;
            value.text = entry;
            // "*300" becomes the text 300 with IsCurrent and IsDefault set to true.
            if (!entry.empty() && entry[0] == '*') {
                value.text = entry.substr(1);
                value.attributes = {{"IsCurrent", "true"}, {"IsDefault", "true"}};
            }
        }
        break;
    }
    case Form::Range: {
        ExpectedNode& value = Child(Child(*node, "Range"), "Value");
        value.attributes = {{"Minimum", content.at(0)},
                            {"Maximum", content.at(1)},
                            {"Step", content.at(2)},
                            {"Default", content.at(3)}};
        value.hasText = true;
        value.text = content.at(4);
        break;
    }
    case Form::List: {
        ExpectedNode& list = Child(*node, "List");
        for (const std::string& entry : content) {
            // "Name=MaxLength ID=200 Res=200 Side=All Stream=All | 236000" gives five attributes
            // and the text 236000. Attributes are split at spaces, so their values cannot hold
            // any.
            const std::vector<std::string> parts = Split(entry, " | ");
            ExpectedNode& item = Child(list, "Item");
            for (const std::string& pair : Split(parts[0], " ")) item.attributes.insert(NameValue(pair));
            if (parts.size() > 1) {
                item.hasText = true;
                item.text = parts[1];
            }
        }
        break;
    }
    case Form::Gamma: node->gamma = true; break;
    }
}

// An item with no known Type gives 0, which matches no stream fact.
unsigned StreamKind(const ExpectedNode& item)
{
    const auto type = item.attributes.find("Type");
    if (type == item.attributes.end()) return 0;
    if (type->second == "Color") return kColor;
    if (type->second == "Gray") return kGray;
    if (type->second == "Mono") return kMono;
    return 0;
}

// Depth first and in document order, which is what makes the front source number 1. It matches the
// Name attribute, not the element's name.
void FindItems(ExpectedNode& node, const std::string& itemName, std::vector<ExpectedNode*>& found)
{
    for (ExpectedNode& child : node.children) {
        const auto name = child.attributes.find("Name");
        if (child.name == "Item" && name != child.attributes.end() && name->second == itemName) {
            found.push_back(&child);
        }
        FindItems(child, itemName, found);
    }
}

std::string Xml(const xmlChar* text) { return text == nullptr ? std::string() : reinterpret_cast<const char*>(text); }

std::map<std::string, std::string> AttributesOf(xmlNodePtr node)
{
    std::map<std::string, std::string> attributes;
    for (xmlAttrPtr a = node->properties; a != nullptr; a = a->next) {
        // The string is allocated for the caller, so it is freed once Xml has copied it. Xml also
        // turns a null result into empty text.
        xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
        attributes[Xml(a->name)] = Xml(value);
        xmlFree(value);
    }
    // libxml2 keeps namespace declarations apart from the attributes; they are merged in here to
    // match facts such as "xmlns=".
    for (xmlNsPtr ns = node->nsDef; ns != nullptr; ns = ns->next) {
        attributes[ns->prefix == nullptr ? "xmlns" : "xmlns:" + Xml(ns->prefix)] = Xml(ns->href);
    }
    return attributes;
}

std::string Describe(const std::map<std::string, std::string>& attributes)
{
    std::ostringstream os;
    for (const auto& [name, value] : attributes) os << ' ' << name << "=\"" << value << '"';
    return os.str();
}

std::string Level(const std::string& name, const std::map<std::string, std::string>& attributes)
{
    std::string level = "/" + name;
    // These two attributes tell siblings of the same name apart in a reported path.
    for (const char* key : {"ID", "DependsOnValue"}) {
        auto it = attributes.find(key);
        if (it != attributes.end()) level += "[@" + std::string(key) + "='" + it->second + "']";
    }
    return level;
}

class Comparison {
public:
    std::vector<std::string> differences;

    void Compare(xmlNodePtr actual, const ExpectedNode& expected, const std::string& parentPath)
    {
        const std::string path = parentPath + Level(expected.name, expected.attributes);
        if (Xml(actual->name) != expected.name) {
            Report(path, "is named " + Xml(actual->name));
            return;
        }
        if (actual->ns != nullptr) Report(path, "is in the namespace " + Xml(actual->ns->href));
        const auto attributes = AttributesOf(actual);
        // The maps are compared whole, so an extra attribute counts as much as a missing one.
        if (attributes != expected.attributes) {
            Report(path, "has the attributes" + Describe(attributes) + " instead of" + Describe(expected.attributes));
        }
        std::vector<xmlNodePtr> elements;
        std::string text;
        for (xmlNodePtr child = actual->children; child != nullptr; child = child->next) {
            if (child->type == XML_ELEMENT_NODE) {
                elements.push_back(child);
            } else if (child->type == XML_TEXT_NODE) {
                // Text is joined without trimming, so indentation left between elements by the
                // parser is reported as a difference below.
                text += Xml(child->content);
            } else {
                Report(path, "holds a node of type " + std::to_string(child->type));
            }
        }
        // Text and gamma nodes are leaves, so the walk ends here.
        if (expected.hasText || expected.gamma) {
            if (!elements.empty()) Report(path, "holds elements instead of text");
            if (expected.hasText && text != expected.text) {
                Report(path, "holds \"" + text + "\" instead of \"" + expected.text + "\"");
            }
            if (expected.gamma && text.empty()) Report(path, "holds no gamma table");
            return;
        }
        if (!text.empty()) Report(path, "holds the text \"" + text + "\"");
        std::string actualNames;
        std::string expectedNames;
        for (xmlNodePtr e : elements) actualNames += " " + Xml(e->name);
        for (const ExpectedNode& e : expected.children) expectedNames += " " + e.name;
        // Compares names, number and order at once. The return is needed: the loop below steps
        // through both lists together and would run past the end of the shorter one.
        if (actualNames != expectedNames) {
            Report(path, "has the children" + actualNames + " instead of" + expectedNames);
            return;
        }
        auto next = expected.children.begin();
        for (xmlNodePtr e : elements) Compare(e, *next++, path);
    }

private:
    void Report(const std::string& path, const std::string& what) { differences.push_back(path + " " + what); }
};

}  // namespace

ExpectedNode BuildExpectedTree(const std::vector<Fact>& facts)
{
    ExpectedNode root;
    root.name = "Scanner";
    for (const Fact& fact : facts) {
        if (fact.scope == kScanner) Apply(root, fact, 0);
    }
    std::vector<ExpectedNode*> imageSources;
    // Collected after all scanner facts are applied. Later facts add nodes only below these items,
    // so the pointers stay valid.
    FindItems(root, "ImageSource", imageSources);
    for (size_t i = 0; i < imageSources.size(); ++i) {
        for (const Fact& fact : facts) {
            if (fact.scope == kImageSource) Apply(*imageSources[i], fact, static_cast<int>(i + 1));
        }
        std::vector<ExpectedNode*> streams;
        FindItems(*imageSources[i], "Stream", streams);
        for (ExpectedNode* stream : streams) {
            for (const Fact& fact : facts) {
                // For a Gray stream, a scope of kColor | kGray gives 6 & 14 & 4 = 4 and applies;
                // kScanner and kImageSource always give 0.
                if ((fact.scope & kAllStreams & StreamKind(*stream)) != 0) Apply(*stream, fact, 0);
            }
        }
    }
    return root;
}

std::vector<std::string> Differences(xmlNodePtr actual, const ExpectedNode& expected)
{
    Comparison comparison;
    // A document without a root gives one difference, since Compare reads the node at once.
    if (actual == nullptr) return {"no document element"};
    comparison.Compare(actual, expected, "");
    return comparison.differences;
}

}  // namespace j82test
