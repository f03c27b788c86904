#pragma once

// Internal: a type library as the build describes it and as the stand-in
// reads it back, and its file (the bytes of a module's TYPELIB resource or
// of a .tlb file). Used by the platform and by the build's library compiler,
// so it needs nothing but the standard library.
//
// File, every number little-endian, field by field:
//   magic "J82TLB01" (8 bytes), u32 length of the whole file
//   library   GUID, u16 major, u16 minor, u8 system kind (1 32-bit, 3
//             64-bit Windows), str name, str help text
//   u16 count, then each imported library's file name (str)
//   u16 count, then each type:
//     u8 kind, str name, GUID (zero for records and enumerations),
//     str help text, u16 flags, then by kind:
//       enumeration  u16 count, each: str name, i32 value
//       record       u16 count, each: str name, type
//       interface,   str base interface name, u16 count, each function:
//       dispinterface  str name, i32 dispatch id, u8 invoke kind, str help
//                    text, type of the result, u16 count, each parameter:
//                    str name, u8 direction flags, type
//       coclass      u16 count, each: str interface name, u8 flags
//   type      u16 variant type; VT_PTR and VT_SAFEARRAY: the type pointed
//             to or held; VT_USERDEFINED: str name of the type
//   str       u16 byte count, UTF-8 bytes
//   GUID      u32, u16, u16, 8 bytes
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::com::typelib {

inline constexpr char kLibraryMagic[8] = {'J', '8', '2', 'T', 'L', 'B', '0', '1'};
// Nothing a described library holds comes near these.
inline constexpr std::uint16_t kMaxCount = 4096;
inline constexpr int kMaxTypeDepth = 8;

// The variant types a description names beyond the VARIANT ones.
inline constexpr std::uint16_t kTypeVoid = 24;
inline constexpr std::uint16_t kTypeHresult = 25;
inline constexpr std::uint16_t kTypePointer = 26;
inline constexpr std::uint16_t kTypeSafeArray = 27;
inline constexpr std::uint16_t kTypeUserDefined = 29;

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};
};

struct TypeRef {
    std::uint16_t vt = 0;
    std::vector<TypeRef> inner;  // one element for a pointer or a safe array
    std::string name;            // a user-defined type's name
};

enum class TypeKind : std::uint8_t { Enumeration = 0, Record = 1, Interface = 3, Dispatch = 4, Coclass = 5 };

// Flags of a type.
inline constexpr std::uint16_t kTypeDual = 0x40;
inline constexpr std::uint16_t kTypeAutomation = 0x100;
// Directions of a parameter.
inline constexpr std::uint8_t kParamIn = 1;
inline constexpr std::uint8_t kParamOut = 2;
inline constexpr std::uint8_t kParamRetval = 8;
// Invoke kinds of a function.
inline constexpr std::uint8_t kInvokeFunction = 1;
inline constexpr std::uint8_t kInvokePropertyGet = 2;
inline constexpr std::uint8_t kInvokePropertyPut = 4;
// Flags of a coclass's interface.
inline constexpr std::uint8_t kImplDefault = 1;
inline constexpr std::uint8_t kImplSource = 2;

struct Constant {
    std::string name;
    std::int32_t value = 0;
};

struct Field {
    std::string name;
    TypeRef type;
};

struct Parameter {
    std::string name;
    std::uint8_t direction = kParamIn;
    TypeRef type;
};

struct Function {
    std::string name;
    std::int32_t dispatchId = 0;
    std::uint8_t invokeKind = kInvokeFunction;
    std::string help;
    TypeRef result;
    std::vector<Parameter> parameters;
};

struct Implemented {
    std::string interfaceName;
    std::uint8_t flags = 0;
};

struct TypeDescription {
    TypeKind kind = TypeKind::Record;
    std::string name;
    Guid guid;
    std::string help;
    std::uint16_t flags = 0;
    std::vector<Constant> constants;
    std::vector<Field> fields;
    std::string base;
    std::vector<Function> functions;
    std::vector<Implemented> implemented;
};

struct LibraryDescription {
    Guid guid;
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint8_t system = 3;
    std::string name;
    std::string help;
    std::vector<std::string> imports;
    std::vector<TypeDescription> types;
};

// ---- writing

class LibraryWriter {
public:
    std::vector<std::uint8_t> Write(const LibraryDescription& library)
    {
        m_out.clear();
        for (char c : kLibraryMagic) U8(static_cast<std::uint8_t>(c));
        U32(0);
        WriteGuid(library.guid);
        U16(library.major);
        U16(library.minor);
        U8(library.system);
        Str(library.name);
        Str(library.help);
        U16(static_cast<std::uint16_t>(library.imports.size()));
        for (const std::string& file : library.imports) Str(file);
        U16(static_cast<std::uint16_t>(library.types.size()));
        for (const TypeDescription& type : library.types) WriteType(type);
        const auto length = static_cast<std::uint32_t>(m_out.size());
        for (int i = 0; i < 4; ++i) m_out[8 + i] = static_cast<std::uint8_t>(length >> (8 * i));
        return m_out;
    }

private:
    void U8(std::uint8_t v) { m_out.push_back(v); }
    void U16(std::uint16_t v)
    {
        U8(static_cast<std::uint8_t>(v));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v)
    {
        U16(static_cast<std::uint16_t>(v));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    void Str(const std::string& s)
    {
        U16(static_cast<std::uint16_t>(s.size()));
        m_out.insert(m_out.end(), s.begin(), s.end());
    }
    void WriteGuid(const Guid& g)
    {
        U32(g.data1);
        U16(g.data2);
        U16(g.data3);
        for (std::uint8_t b : g.data4) U8(b);
    }
    void WriteTypeRef(const TypeRef& t)
    {
        U16(t.vt);
        if (t.vt == kTypePointer || t.vt == kTypeSafeArray) WriteTypeRef(t.inner.at(0));
        if (t.vt == kTypeUserDefined) Str(t.name);
    }
    void WriteType(const TypeDescription& type)
    {
        U8(static_cast<std::uint8_t>(type.kind));
        Str(type.name);
        WriteGuid(type.guid);
        Str(type.help);
        U16(type.flags);
        switch (type.kind) {
        case TypeKind::Enumeration:
            U16(static_cast<std::uint16_t>(type.constants.size()));
            for (const Constant& c : type.constants) {
                Str(c.name);
                U32(static_cast<std::uint32_t>(c.value));
            }
            break;
        case TypeKind::Record:
            U16(static_cast<std::uint16_t>(type.fields.size()));
            for (const Field& f : type.fields) {
                Str(f.name);
                WriteTypeRef(f.type);
            }
            break;
        case TypeKind::Interface:
        case TypeKind::Dispatch:
            Str(type.base);
            U16(static_cast<std::uint16_t>(type.functions.size()));
            for (const Function& f : type.functions) {
                Str(f.name);
                U32(static_cast<std::uint32_t>(f.dispatchId));
                U8(f.invokeKind);
                Str(f.help);
                WriteTypeRef(f.result);
                U16(static_cast<std::uint16_t>(f.parameters.size()));
                for (const Parameter& p : f.parameters) {
                    Str(p.name);
                    U8(p.direction);
                    WriteTypeRef(p.type);
                }
            }
            break;
        case TypeKind::Coclass:
            U16(static_cast<std::uint16_t>(type.implemented.size()));
            for (const Implemented& i : type.implemented) {
                Str(i.interfaceName);
                U8(i.flags);
            }
            break;
        }
    }

    std::vector<std::uint8_t> m_out;
};

// ---- reading

// Reads a library file; nothing when it is not one, is cut short, or holds
// more than it announces.
class LibraryReader {
public:
    LibraryReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_left(size) {}

    std::optional<LibraryDescription> Read()
    {
        for (char c : kLibraryMagic) {
            if (U8() != static_cast<std::uint8_t>(c)) return std::nullopt;
        }
        const std::uint32_t length = U32();
        if (!m_ok || length < 12 || length - 12 > m_left) return std::nullopt;
        m_left = length - 12;
        LibraryDescription library;
        library.guid = ReadGuid();
        library.major = U16();
        library.minor = U16();
        library.system = U8();
        library.name = Str();
        library.help = Str();
        const std::uint16_t imports = Count();
        for (std::uint16_t i = 0; i < imports && m_ok; ++i) library.imports.push_back(Str());
        const std::uint16_t types = Count();
        for (std::uint16_t i = 0; i < types && m_ok; ++i) library.types.push_back(ReadType());
        if (!m_ok || m_left != 0) return std::nullopt;
        return library;
    }
    // The bytes the file announced for itself (after a successful Read).
    static std::uint32_t AnnouncedLength(const std::uint8_t* data) { return Get32(data + 8); }

private:
    static std::uint32_t Get32(const std::uint8_t* p)
    {
        return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }
    const std::uint8_t* Take(std::size_t n)
    {
        if (!m_ok || n > m_left) {
            m_ok = false;
            return nullptr;
        }
        const std::uint8_t* at = m_data;
        m_data += n;
        m_left -= n;
        return at;
    }
    std::uint8_t U8()
    {
        const std::uint8_t* p = Take(1);
        return p != nullptr ? p[0] : 0;
    }
    std::uint16_t U16()
    {
        const std::uint8_t* p = Take(2);
        return p != nullptr ? static_cast<std::uint16_t>(p[0] | p[1] << 8) : 0;
    }
    std::uint32_t U32()
    {
        const std::uint8_t* p = Take(4);
        return p != nullptr ? Get32(p) : 0;
    }
    std::uint16_t Count()
    {
        const std::uint16_t n = U16();
        if (n > kMaxCount) m_ok = false;
        return m_ok ? n : 0;
    }
    std::string Str()
    {
        const std::uint16_t n = U16();
        const std::uint8_t* p = Take(n);
        return p != nullptr ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
    }
    Guid ReadGuid()
    {
        Guid g;
        g.data1 = U32();
        g.data2 = U16();
        g.data3 = U16();
        for (std::uint8_t& b : g.data4) b = U8();
        return g;
    }
    TypeRef ReadTypeRef(int depth)
    {
        TypeRef t;
        t.vt = U16();
        if (depth > kMaxTypeDepth) {
            m_ok = false;
            return t;
        }
        if (m_ok && (t.vt == kTypePointer || t.vt == kTypeSafeArray)) t.inner.push_back(ReadTypeRef(depth + 1));
        if (m_ok && t.vt == kTypeUserDefined) t.name = Str();
        return t;
    }
    TypeDescription ReadType()
    {
        TypeDescription type;
        const std::uint8_t kind = U8();
        type.name = Str();
        type.guid = ReadGuid();
        type.help = Str();
        type.flags = U16();
        switch (kind) {
        case static_cast<std::uint8_t>(TypeKind::Enumeration): {
            type.kind = TypeKind::Enumeration;
            const std::uint16_t n = Count();
            for (std::uint16_t i = 0; i < n && m_ok; ++i) {
                Constant c;
                c.name = Str();
                c.value = static_cast<std::int32_t>(U32());
                type.constants.push_back(std::move(c));
            }
            break;
        }
        case static_cast<std::uint8_t>(TypeKind::Record): {
            type.kind = TypeKind::Record;
            const std::uint16_t n = Count();
            for (std::uint16_t i = 0; i < n && m_ok; ++i) {
                Field f;
                f.name = Str();
                f.type = ReadTypeRef(0);
                type.fields.push_back(std::move(f));
            }
            break;
        }
        case static_cast<std::uint8_t>(TypeKind::Interface):
        case static_cast<std::uint8_t>(TypeKind::Dispatch): {
            type.kind = static_cast<TypeKind>(kind);
            type.base = Str();
            const std::uint16_t n = Count();
            for (std::uint16_t i = 0; i < n && m_ok; ++i) {
                Function f;
                f.name = Str();
                f.dispatchId = static_cast<std::int32_t>(U32());
                f.invokeKind = U8();
                f.help = Str();
                f.result = ReadTypeRef(0);
                const std::uint16_t params = Count();
                for (std::uint16_t k = 0; k < params && m_ok; ++k) {
                    Parameter p;
                    p.name = Str();
                    p.direction = U8();
                    p.type = ReadTypeRef(0);
                    f.parameters.push_back(std::move(p));
                }
                type.functions.push_back(std::move(f));
            }
            break;
        }
        case static_cast<std::uint8_t>(TypeKind::Coclass): {
            type.kind = TypeKind::Coclass;
            const std::uint16_t n = Count();
            for (std::uint16_t i = 0; i < n && m_ok; ++i) {
                Implemented impl;
                impl.interfaceName = Str();
                impl.flags = U8();
                type.implemented.push_back(std::move(impl));
            }
            break;
        }
        default: m_ok = false; break;
        }
        return type;
    }

    const std::uint8_t* m_data;
    std::size_t m_left;
    bool m_ok = true;
};

}  // namespace platform::com::typelib
