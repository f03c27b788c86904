/*
 * Lays out XML in two passes: Tokens cuts the text into tags and the text between them, then
 * IndentXml writes the tokens out while tracking the nesting depth. It is no parser: tag names are
 * not compared and broken nesting raises no error. For example, <a><b>1</b><c/></a> becomes four
 * lines, with b and c indented by two spaces and both a tags at the margin.
 */
#include "tools/j82-scan/xml_indent.h"

#include <vector>

namespace j82scan {

namespace {

struct Token {
    enum Kind { Open, Close, Empty, Other, Text } kind;
    std::string text;
};

// The document as tags and the text between them; white space between
// tags is dropped.
std::vector<Token> Tokens(const std::string& xml)
{
    std::vector<Token> tokens;
    std::size_t at = 0;
    while (at < xml.size()) {
        if (xml[at] != '<') {
            const std::size_t end = xml.find('<', at);
            std::string text = xml.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (text.find_first_not_of(" \t\r\n") != std::string::npos) tokens.push_back({Token::Text, text});
            at = end == std::string::npos ? xml.size() : end;
            continue;
        }
        // Comments, CDATA and declarations end with their own marks.
        const char* closing = ">";
        if (xml.compare(at, 4, "<!--") == 0) closing = "-->";
        else if (xml.compare(at, 9, "<![CDATA[") == 0) closing = "]]>";
        else if (xml.compare(at, 2, "<?") == 0) closing = "?>";
        const std::size_t end = xml.find(closing, at);
        // Without its closing mark a tag takes the rest of the document, so the loop still ends
        // and no text is lost.
        const std::size_t stop = end == std::string::npos ? xml.size() : end + std::string(closing).size();
        std::string tag = xml.substr(at, stop - at);
        // CDATA counts as text, which lets an element that holds one CDATA section stay on a
        // single line; comments and declarations are Other and leave the depth alone.
        Token::Kind kind = Token::Open;
        if (tag.compare(0, 2, "</") == 0) kind = Token::Close;
        else if (tag.compare(0, 2, "<!") == 0 || tag.compare(0, 2, "<?") == 0)
            kind = tag.compare(0, 9, "<![CDATA[") == 0 ? Token::Text : Token::Other;
        else if (tag.size() >= 2 && tag[tag.size() - 2] == '/') kind = Token::Empty;
        tokens.push_back({kind, tag});
        at = stop;
    }
    return tokens;
}

}  // namespace

std::string IndentXml(const std::string& xml)
{
    const std::vector<Token> tokens = Tokens(xml);
    std::string out;
    int depth = 0;
    auto line = [&](const std::string& text) {
        // More closing than opening tags drive the depth below zero; unclamped, the cast would ask
        // for an enormous run of spaces.
        out.append(static_cast<std::size_t>(depth > 0 ? depth : 0) * 2, ' ');
        out += text;
        out += '\n';
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        switch (t.kind) {
        case Token::Open:
            // <A>text</A> on one line.
            if (i + 2 < tokens.size() && tokens[i + 1].kind == Token::Text && tokens[i + 2].kind == Token::Close) {
                line(t.text + tokens[i + 1].text + tokens[i + 2].text);
                // Skips the text and closing tag just written. Depth stays as it was, because the
                // closing tag never reaches its own case.
                i += 2;
            } else if (i + 1 < tokens.size() && tokens[i + 1].kind == Token::Close) {
                line(t.text + tokens[i + 1].text);
                i += 1;
            } else {
                line(t.text);
                ++depth;
            }
            break;
        case Token::Close:
            // Lowered before writing, so the closing tag lines up with its opening tag.
            --depth;
            line(t.text);
            break;
        default: line(t.text); break;
        }
    }
    return out;
}

}  // namespace j82scan
