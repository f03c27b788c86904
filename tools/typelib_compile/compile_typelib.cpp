// Build tool: compiles a type-library description into the library file
// that a module carries as its TYPELIB resource (the stand-in reads it back).
//   j82-compile-typelib [--system win32|win64] <description.typelib> <output.tlb>
// (the system kind of the module that carries it; win64 unless given)
//
// A description, one statement a line, "#" starts a comment:
//   library NAME {GUID} MAJOR.MINOR "help text"
//   import FILE.tlb
//   enum NAME "help text"            then lines  NAME = VALUE            then end
//   record NAME "help text"          then lines  TYPE NAME               then end
//   interface NAME {IID} BASE [dual] "help text"
//                                    then lines  function NAME DISPID KIND "help text" (DIR TYPE NAME, ...)
//                                                (KIND: method, propget, propput; DIR: in, out, inout,
//                                                retval for an out value that is the result)   then end
//   dispinterface NAME {IID} "help text"     then end
//   coclass NAME {CLSID} "help text" then lines  interface NAME [default] [source]  then end
// Types: long, ulong, short, ushort, byte, char, hyper, uhyper, float, double, bstr, variant, bool, scode,
// date, currency, IUnknown, IDispatch, SAFEARRAY(TYPE), any other name (a type of this or an imported library),
// each followed by as many "*" as it has pointer levels.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com/typelib/library_model.h"

namespace {

using namespace platform::com::typelib;

// Ends the program at the first error, so the parsers carry on after a call without a check or a
// return value. Main opens the output only after parsing, so a bad description leaves an existing
// library file untouched.
[[noreturn]] void Fail(int line, const std::string& what)
{
    std::cerr << "type library description, line " << line << ": " << what << "\n";
    std::exit(1);
}

// The words of a line; a quoted text is one word (without its quotes), and
// "(", ")" and "," stand alone.
std::vector<std::string> Words(const std::string& text, int line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Outside a quoted text this ends the line even right behind a word, because the word scan
        // below stops at "#" too. Inside quotes it is ordinary text.
        if (c == '#') break;
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '"') {
            const size_t end = text.find('"', i + 1);
            if (end == std::string::npos) Fail(line, "an unclosed text");
            // The opening quote stays on the word as a mark that it was quoted; IsText looks for
            // it and TextOf takes it off. An empty text is thus the single character ", not an
            // empty word.
            words.push_back("\"" + text.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == '(' || c == ')' || c == ',') {
            words.emplace_back(1, c);
            ++i;
        } else {
            // The first character is none of the separators, as the branches above took those, so
            // the scan moves on by at least one. A star is no separator: "long*" is one word,
            // while SAFEARRAY(long)* gives SAFEARRAY, (, long, ) and *.
            size_t end = i;
            while (end < text.size() && std::string(" \t\r(),\"#").find(text[end]) == std::string::npos) ++end;
            words.push_back(text.substr(i, end - i));
            i = end;
        }
    }
    return words;
}

bool IsText(const std::string& word) { return !word.empty() && word[0] == '"'; }

std::string TextOf(const std::string& word, int line)
{
    if (!IsText(word)) Fail(line, "a quoted text expected, not " + word);
    return word.substr(1);
}

unsigned long Hex(const std::string& text, int line)
{
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 16);
    if (text.empty() || *end != '\0') Fail(line, "not a hexadecimal number: " + text);
    return v;
}

// The 38 characters are 32 digits, four dashes and two braces. The first three groups are read as
// numbers, but the last two are joined into 16 digits and stored as eight bytes in written order:
// C000-000000000046 becomes C0, 00, five more 00 and 46.
Guid ParseGuid(const std::string& word, int line)
{
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (word.size() != 38 || word.front() != '{' || word.back() != '}' || word[9] != '-' || word[14] != '-' ||
        word[19] != '-' || word[24] != '-') {
        Fail(line, "not a GUID: " + word);
    }
    Guid g;
    g.data1 = static_cast<std::uint32_t>(Hex(word.substr(1, 8), line));
    g.data2 = static_cast<std::uint16_t>(Hex(word.substr(10, 4), line));
    g.data3 = static_cast<std::uint16_t>(Hex(word.substr(15, 4), line));
    const std::string tail = word.substr(20, 4) + word.substr(25, 12);
    for (int i = 0; i < 8; ++i) g.data4[i] = static_cast<std::uint8_t>(Hex(tail.substr(2 * i, 2), line));
    return g;
}

// Takes the signed and the unsigned 32-bit range, -2147483648 to 4294967295, and keeps the bit
// pattern: 0x80004005 comes back as -2147467259. Base 0 allows decimal, 0x and octal with a
// leading 0. A number too long for strtoll is pinned at its limit and so refused as well.
std::int32_t Number(const std::string& word, int line)
{
    char* end = nullptr;
    const long long v = std::strtoll(word.c_str(), &end, 0);
    if (word.empty() || *end != '\0' || v < -2147483648LL || v > 0xFFFFFFFFLL) Fail(line, "not a number: " + word);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// Reads one type starting at words[at] and leaves at on the first word behind it, where the
// callers expect the name. The nested call for an array element moves the same position on.
TypeRef ParseType(const std::vector<std::string>& words, size_t& at, int line)
{
    // The numbers are the Automation VARTYPE codes, such as 3 for VT_I4 and 8 for VT_BSTR, so they
    // are fixed by that standard and not free to renumber.
    static const std::map<std::string, std::uint16_t> kNamed = {
        {"long", 3},        {"ulong", 19},    {"short", 2},
        {"ushort", 18},     {"byte", 17},     {"char", 16},
        {"hyper", 20},      {"uhyper", 21},   {"float", 4},
        {"double", 5},      {"bstr", 8},      {"variant", 12},
        {"bool", 11},       {"scode", 10},    {"date", 7},
        {"currency", 6},    {"IUnknown", 13}, {"IDispatch", 9},
        {"int", 22},        {"uint", 23},     {"HRESULT", kTypeHresult},
        {"void", kTypeVoid}};
    if (at >= words.size()) Fail(line, "a type expected");
    std::string word = words[at++];
    TypeRef type;
    size_t stars = 0;
    // Strips and counts the stars written onto the word: "variant**" leaves "variant" and two
    // levels.
    while (!word.empty() && word.back() == '*') {
        word.pop_back();
        ++stars;
    }
    if (word == "SAFEARRAY") {
        if (at >= words.size() || words[at] != "(") Fail(line, "SAFEARRAY(type) expected");
        ++at;
        // The element is a full type of its own, so it may have pointer levels or be another
        // SAFEARRAY.
        TypeRef element = ParseType(words, at, line);
        if (at >= words.size() || words[at].rfind(")", 0) != 0) Fail(line, "SAFEARRAY(type) expected");
        ++at;
        type.vt = kTypeSafeArray;
        type.inner.push_back(element);
        // Pointer levels after the closing parenthesis.
        while (at < words.size() && words[at] == "*") {
            ++at;
            ++stars;
        }
    } else if (auto it = kNamed.find(word); it != kNamed.end()) {
        type.vt = it->second;
    } else {
        // A name outside the table is no error here; it is kept as a reference by name. A
        // misspelled "lnog" therefore passes this function as a user-defined type.
        type.vt = kTypeUserDefined;
        type.name = word;
    }
    // Wraps from the inside out, each round putting the type so far into a new pointer: "long**"
    // ends as a pointer to a pointer to type 3.
    for (size_t i = 0; i < stars; ++i) {
        TypeRef pointer;
        pointer.vt = kTypePointer;
        pointer.inner.push_back(type);
        type = pointer;
    }
    return type;
}

Function ParseFunction(const std::vector<std::string>& w, int line)
{
    // function NAME DISPID KIND "help" ( DIR TYPE NAME , ... )
    if (w.size() < 7) Fail(line, "function NAME DISPID KIND \"help\" (parameters) expected");
    Function f;
    f.name = w[1];
    f.dispatchId = Number(w[2], line);
    if (w[3] == "method") f.invokeKind = kInvokeFunction;
    else if (w[3] == "propget") f.invokeKind = kInvokePropertyGet;
    else if (w[3] == "propput") f.invokeKind = kInvokePropertyPut;
    else Fail(line, "not an invoke kind: " + w[3]);
    f.help = TextOf(w[4], line);
    // Every function is described as returning HRESULT; the description has no place for another
    // type, and a result for the caller is written as a retval parameter.
    f.result.vt = kTypeHresult;
    if (w[5] != "(") Fail(line, "( expected");
    // Starts behind the "(". Each round takes a direction, a type and a name, then a comma if
    // there is one: "in long* count" gives direction kParamIn, a pointer to type 3 and the name
    // count.
    size_t at = 6;
    while (at < w.size() && w[at] != ")") {
        Parameter p;
        const std::string& dir = w[at++];
        if (dir == "in") p.direction = kParamIn;
        else if (dir == "out") p.direction = kParamOut;
        else if (dir == "inout") p.direction = kParamIn | kParamOut;
        else if (dir == "retval") p.direction = kParamOut | kParamRetval;
        else Fail(line, "not a direction: " + dir);
        p.type = ParseType(w, at, line);
        if (at >= w.size()) Fail(line, "a parameter name expected");
        p.name = w[at++];
        f.parameters.push_back(p);
        if (at < w.size() && w[at] == ",") ++at;
    }
    // The loop also stops when the words run out, which means the closing parenthesis was missing.
    if (at >= w.size()) Fail(line, ") expected");
    return f;
}

LibraryDescription Parse(std::istream& in)
{
    LibraryDescription library;
    // The type whose block is being read, or null between blocks. It points into library.types,
    // where an added element may move the others. That does no harm because a type is added only
    // while this is null, and the pointer is then taken afresh.
    TypeDescription* open = nullptr;
    bool haveLibrary = false;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        const std::vector<std::string> w = Words(text, line);
        if (w.empty()) continue;
        if (open != nullptr) {
            // Checked before the kind of the block, so "end" closes every block and cannot be the
            // name of an enum constant.
            if (w[0] == "end") {
                open = nullptr;
            } else if (open->kind == TypeKind::Enumeration) {
                // The equals sign needs white space on both sides, since Words does not split at
                // it: "A = 1" is three words but "A=1" only one.
                if (w.size() != 3 || w[1] != "=") Fail(line, "NAME = VALUE expected");
                open->constants.push_back({w[0], Number(w[2], line)});
            } else if (open->kind == TypeKind::Record) {
                size_t at = 0;
                Field f;
                f.type = ParseType(w, at, line);
                // ParseType stops behind the type, so exactly one word, the field's name, must be
                // left.
                if (at + 1 != w.size()) Fail(line, "TYPE NAME expected");
                f.name = w[at];
                open->fields.push_back(f);
            } else if (open->kind == TypeKind::Coclass) {
                if (w.size() < 2 || w[0] != "interface") Fail(line, "interface NAME [default] [source] expected");
                Implemented impl{w[1], 0};
                for (size_t i = 2; i < w.size(); ++i) {
                    if (w[i] == "default") impl.flags |= kImplDefault;
                    else if (w[i] == "source") impl.flags |= kImplSource;
                    else Fail(line, "not an interface flag: " + w[i]);
                }
                open->implemented.push_back(impl);
            } else {
                // What remains are interfaces and dispinterfaces, which hold functions only.
                if (w[0] != "function") Fail(line, "function expected");
                open->functions.push_back(ParseFunction(w, line));
            }
            continue;
        }
        if (w[0] == "library") {
            if (w.size() != 5) Fail(line, "library NAME {GUID} MAJOR.MINOR \"help\" expected");
            library.name = w[1];
            library.guid = ParseGuid(w[2], line);
            // The version is split as text, not read as a fraction, so "1.10" is major 1 and minor
            // 10.
            const size_t dot = w[3].find('.');
            if (dot == std::string::npos) Fail(line, "MAJOR.MINOR expected");
            library.major = static_cast<std::uint16_t>(Number(w[3].substr(0, dot), line));
            library.minor = static_cast<std::uint16_t>(Number(w[3].substr(dot + 1), line));
            library.help = TextOf(w[4], line);
            haveLibrary = true;
            continue;
        }
        if (!haveLibrary) Fail(line, "the library statement comes first");
        if (w[0] == "import") {
            if (w.size() != 2) Fail(line, "import FILE expected");
            library.imports.push_back(w[1]);
            continue;
        }
        TypeDescription type;
        // The name may be missing at this point; the word counts checked in each branch below then
        // refuse the line.
        type.name = w.size() > 1 ? w[1] : std::string();
        if (w[0] == "enum" || w[0] == "record") {
            if (w.size() != 3) Fail(line, w[0] + " NAME \"help\" expected");
            type.kind = w[0] == "enum" ? TypeKind::Enumeration : TypeKind::Record;
            type.help = TextOf(w[2], line);
        } else if (w[0] == "interface") {
            if (w.size() < 5) Fail(line, "interface NAME {IID} BASE [dual] \"help\" expected");
            type.kind = TypeKind::Interface;
            type.guid = ParseGuid(w[2], line);
            type.base = w[3];
            // Flags stand between the base and the help text, which is the last word. With five
            // words there are none and the loop does not run; "dual" as a sixth is read at index 4
            // and marks the type as automation compatible too.
            for (size_t i = 4; i + 1 < w.size(); ++i) {
                if (w[i] != "dual") Fail(line, "not an interface flag: " + w[i]);
                type.flags |= kTypeDual | kTypeAutomation;
            }
            type.help = TextOf(w.back(), line);
        } else if (w[0] == "dispinterface" || w[0] == "coclass") {
            if (w.size() != 4) Fail(line, w[0] + " NAME {GUID} \"help\" expected");
            type.kind = w[0] == "coclass" ? TypeKind::Coclass : TypeKind::Dispatch;
            type.guid = ParseGuid(w[2], line);
            type.help = TextOf(w[3], line);
            // The statement has no word for a base, so it is filled in here.
            if (type.kind == TypeKind::Dispatch) type.base = "IDispatch";
        } else {
            Fail(line, "not a statement: " + w[0]);
        }
        library.types.push_back(type);
        open = &library.types.back();
    }
    // The file ended inside a block; the line reported is the last one read, not the one that
    // opened the block.
    if (open != nullptr) Fail(line, "end expected");
    if (!haveLibrary) Fail(line, "no library statement");
    return library;
}

}  // namespace

int main(int argc, char** argv)
{
    // The values are those of SYSKIND: 1 is SYS_WIN32 and 3 is SYS_WIN64. The variable below it is
    // the index of the description's path: 1, or 3 when the option and its value come first, with
    // the output path right after it.
    std::uint8_t system = 3;
    int first = 1;
    if (argc == 5 && std::string(argv[1]) == "--system") {
        const std::string kind = argv[2];
        if (kind != "win32" && kind != "win64") {
            std::cerr << "the system kind is win32 or win64\n";
            return 2;
        }
        system = kind == "win32" ? 1 : 3;
        first = 3;
    }
    if (argc != first + 2) {
        std::cerr << "usage: j82-compile-typelib [--system win32|win64] <description.typelib> <output.tlb>\n";
        return 2;
    }
    std::ifstream in(argv[first]);
    if (!in) {
        std::cerr << "cannot read " << argv[first] << "\n";
        return 1;
    }
    LibraryDescription library = Parse(in);
    library.system = system;
    const std::vector<std::uint8_t> bytes = LibraryWriter().Write(library);
    std::ofstream out(argv[first + 1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
}
