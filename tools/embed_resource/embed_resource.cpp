// Build tool: turns a UTF-8 text file into a C++ source that embeds it as a
// module resource, UTF-16LE with a byte-order mark; with --binary it embeds
// the file's bytes as they are.
//   j82-embed-resource [--binary] <input> <output.cpp> <TYPE> <id>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool Utf8ToUtf16Le(const std::string& in, std::vector<unsigned char>& out)
{
    auto put = [&out](unsigned v) {
        out.push_back(static_cast<unsigned char>(v & 0xFF));
        out.push_back(static_cast<unsigned char>(v >> 8));
    };
    put(0xFEFF);
    size_t i = 0;
    if (in.size() >= 3 && in.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    while (i < in.size()) {
        const auto b = static_cast<unsigned char>(in[i]);
        unsigned cp;
        size_t n;
        if (b < 0x80) {
            cp = b;
            n = 0;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            n = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            n = 2;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            n = 3;
        } else return false;
        if (i + n >= in.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(in[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        i += n + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool binary = argc == 6 && std::string(argv[1]) == "--binary";
    if (binary) {
        --argc;
        ++argv;
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s [--binary] <input> <output.cpp> <TYPE> <id>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<unsigned char> bytes;
    if (binary) {
        bytes.assign(text.begin(), text.end());
    } else if (!Utf8ToUtf16Le(text, bytes)) {
        std::fprintf(stderr, "%s is not valid UTF-8\n", argv[1]);
        return 1;
    }
    const std::string type = argv[3];
    const std::string id = argv[4];
    std::ostringstream os;
    os << "// Generated from " << argv[1] << "; do not edit.\n"
       << "#include \"platform/base/resources.h\"\n\nnamespace {\n\n"
       << "alignas(2) const unsigned char kResource[] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) os << "\n   ";
        os << ' ' << static_cast<unsigned>(bytes[i]) << ',';
    }
    os << "\n};\n\n"
       << "struct Registration {\n"
       << "    Registration() { platform::RegisterModuleResource(kResource, u\"" << type << "\", " << id
       << ", kResource, sizeof kResource); }\n"
       << "    ~Registration() { platform::UnregisterModuleResources(kResource); }\n"
       << "};\n\n"
       << "const Registration g_registration;\n\n}  // namespace\n";
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << os.str();
    return out ? 0 : 1;
}
