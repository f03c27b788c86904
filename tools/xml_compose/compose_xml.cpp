// Build tool: composes a stored XML document from its readable source.
//   j82-compose-xml <source.xml> <output.xml>
// The source is UTF-8 XML without an XML declaration. The output is the same
// tree with
//   - every comment removed,
//   - every run of white space between two pieces of markup removed (no
//     element of these documents has white space as its value),
//   - every processing instruction <?j82-identity-gamma?> replaced by the
//     identity gamma table: the 256 items 0x00 ... 0xFF, upper-case, one blank
//     between items, sixteen to a line, the first item at the very start.
// Any other processing instruction, an XML declaration or a CDATA section in
// the source is an error, so nothing reaches the resource unnoticed.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string IdentityGammaTable()
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 256; ++i) {
        if (i > 0) text += (i % 16 == 0) ? '\n' : ' ';
        text += "0x";
        text += kHex[i >> 4];
        text += kHex[i & 0xF];
    }
    return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsBlankRun(const std::string& s)
{
    for (char c : s) {
        if (!IsBlank(c)) return false;
    }
    return true;
}

// Copies one tag (from its '<' to its '>'), honouring quoted attribute values.
bool CopyTag(const std::string& in, size_t& pos, std::string& out)
{
    char quote = 0;
    for (size_t i = pos; i < in.size(); ++i) {
        const char c = in[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            out.append(in, pos, i + 1 - pos);
            pos = i + 1;
            return true;
        }
    }
    return false;
}

bool Compose(const std::string& in, std::string& out, std::string& error)
{
    const std::string gamma = IdentityGammaTable();
    std::string text;  // character data since the last piece of markup
    auto flushText = [&]() {
        if (!IsBlankRun(text)) out += text;
        text.clear();
    };
    size_t pos = 0;
    if (in.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
    while (pos < in.size()) {
        if (in[pos] != '<') {
            text += in[pos++];
            continue;
        }
        if (in.compare(pos, 4, "<!--") == 0) {
            const size_t end = in.find("-->", pos + 4);
            if (end == std::string::npos) {
                error = "unterminated comment";
                return false;
            }
            pos = end + 3;
            continue;
        }
        if (in.compare(pos, 2, "<?") == 0) {
            const size_t end = in.find("?>", pos + 2);
            if (end == std::string::npos) {
                error = "unterminated processing instruction";
                return false;
            }
            std::string target = in.substr(pos + 2, end - pos - 2);
            while (!target.empty() && IsBlank(target.back())) target.pop_back();
            if (target != "j82-identity-gamma") {
                error = "unexpected processing instruction <?" + target + "?>";
                return false;
            }
            text += gamma;
            pos = end + 2;
            continue;
        }
        if (in.compare(pos, 2, "<!") == 0) {
            error = "unexpected declaration or CDATA section";
            return false;
        }
        flushText();
        if (!CopyTag(in, pos, out)) {
            error = "unterminated tag";
            return false;
        }
    }
    flushText();
    if (out.empty()) {
        error = "no document";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <source.xml> <output.xml>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string document;
    std::string error;
    if (!Compose(source, document, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << document;
    return out ? 0 : 1;
}
