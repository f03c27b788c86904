// The registrar's script reader and runner.
#include "platform/com/atl/registry_script.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/base/resources.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/registry/registry.h"

namespace {

// Shared by the whole process and read whenever a script names HKCR. Registering and unregistering
// must run under the same setting, or the second one works in the other hive. A change made on one
// thread applies to all the others.
std::atomic<bool> g_perUserRegistration{false};

// One value to write: isNumber selects number (REG_DWORD) over text (REG_SZ).
struct ScriptValue {
    std::u16string name;  // empty: the key's default value
    bool isNumber = false;
    std::u16string text;
    DWORD number = 0;
};

// A key as parsed, holding its values and children itself. It carries one mark at most; None means
// created on registering and removed with its tree on unregistering.
struct ScriptKey {
    enum class Mark { None, NoRemove, ForceRemove, Delete } mark = Mark::None;
    std::u16string name;
    std::vector<ScriptValue> values;
    // A vector of the enclosing, still incomplete type is allowed since C++17.
    std::vector<ScriptKey> subkeys;
};

struct ScriptRoot {
    HKEY key = nullptr;
    std::u16string prefix;  // the path below key that the root stands for (HKCR's classes key)
    std::vector<ScriptKey> subkeys;
};

// Recursive-descent reader for a script whose replacements are already made. The first syntax
// error returns false through every level and ends the read; the registry is not touched here.
class ScriptReader {
public:
    explicit ScriptReader(std::u16string text) : m_text(std::move(text)) {}

    bool ReadRoots(std::vector<ScriptRoot>& roots)
    {
        for (;;) {
            std::u16string word;
            bool quoted = false;
            // Running out of tokens here is the normal end, so an empty script succeeds with no
            // roots. m_failed tells that apart from a quoted text left open.
            if (!Next(word, quoted)) return !m_failed;
            ScriptRoot root;
            if (quoted || !RootKey(word, root)) return false;
            if (!Expect(u"{")) return false;
            if (!ReadKeys(root.subkeys)) return false;
            roots.push_back(std::move(root));
        }
    }

private:
    static bool RootKey(const std::u16string& name, ScriptRoot& root)
    {
        const bool perUser = g_perUserRegistration.load();
        if (platform::EqualNoCase(name, u"HKCR") || platform::EqualNoCase(name, u"HKEY_CLASSES_ROOT")) {
            // The key Foo under HKCR ends up as HKLM\Software\Classes\Foo, or as the same path
            // below HKCU when the per-user flag is set.
            root.key = perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
            root.prefix = u"Software\\Classes";
        } else if (platform::EqualNoCase(name, u"HKCU") || platform::EqualNoCase(name, u"HKEY_CURRENT_USER")) {
            root.key = HKEY_CURRENT_USER;
        } else if (platform::EqualNoCase(name, u"HKLM") || platform::EqualNoCase(name, u"HKEY_LOCAL_MACHINE")) {
            root.key = HKEY_LOCAL_MACHINE;
        } else if (platform::EqualNoCase(name, u"HKU") || platform::EqualNoCase(name, u"HKEY_USERS")) {
            root.key = HKEY_USERS;
        } else {
            return false;
        }
        return true;
    }

    // The keys of a block, up to and with its closing brace.
    bool ReadKeys(std::vector<ScriptKey>& keys)
    {
        for (;;) {
            if (Expect(u"}")) return true;
            // Text that ends before the closing brace is an error.
            if (m_pos >= m_text.size() || !ReadOneKey(keys)) return false;
        }
    }

    // An optional default value and an optional block after a key's name.
    bool ReadKeyRest(ScriptKey& key)
    {
        if (Peek(u"=")) {
            Expect(u"=");
            ScriptValue value;
            if (!ReadValue(value)) return false;
            key.values.push_back(std::move(value));
        }
        if (!Peek(u"{")) return true;
        Expect(u"{");
        for (;;) {
            if (Peek(u"}")) {
                Expect(u"}");
                return true;
            }
            // A bare val introduces a named value, so an unmarked subkey with that name has to be
            // quoted.
            if (PeekWord(u"val")) {
                std::u16string word;
                bool quoted = false;
                Next(word, quoted);
                ScriptValue value;
                if (!Next(value.name, quoted) || !Expect(u"=") || !ReadValue(value)) return false;
                key.values.push_back(std::move(value));
                continue;
            }
            if (m_pos >= m_text.size() || !ReadOneKey(key.subkeys)) return false;
        }
    }

    bool ReadOneKey(std::vector<ScriptKey>& keys)
    {
        std::u16string word;
        bool quoted = false;
        if (!Next(word, quoted)) return false;
        ScriptKey key;
        // Only a bare word is a mark; 'Delete' in quotes is a key of that name. After a mark the
        // next token is the name, and reading it also refreshes quoted for the punctuation check
        // below, which lets '{' in quotes be a name.
        if (!quoted && platform::EqualNoCase(word, u"NoRemove")) key.mark = ScriptKey::Mark::NoRemove;
        if (!quoted && platform::EqualNoCase(word, u"ForceRemove")) key.mark = ScriptKey::Mark::ForceRemove;
        if (!quoted && platform::EqualNoCase(word, u"Delete")) key.mark = ScriptKey::Mark::Delete;
        if (key.mark != ScriptKey::Mark::None && !Next(word, quoted)) return false;
        if (!quoted && (word == u"{" || word == u"}" || word == u"=")) return false;
        key.name = word;
        if (!ReadKeyRest(key)) return false;
        keys.push_back(std::move(key));
        return true;
    }

    // s 'text' or d 'number' (decimal or 0x hexadecimal).
    bool ReadValue(ScriptValue& value)
    {
        std::u16string type;
        std::u16string data;
        bool quoted = false;
        if (!Next(type, quoted) || quoted || !Next(data, quoted)) return false;
        if (platform::EqualNoCase(type, u"s")) {
            value.text = data;
            return true;
        }
        if (!platform::EqualNoCase(type, u"d")) return false;
        unsigned long long number = 0;
        size_t i = 0;
        unsigned base = 10;
        // A lone 0x is too short for the prefix and is refused at the x as a decimal. For '0x1F'
        // the loop starts at i = 2 and gives 1, then 1 * 16 + 15 = 31.
        if (data.size() > 2 && data[0] == u'0' && (data[1] == u'x' || data[1] == u'X')) {
            base = 16;
            i = 2;
        }
        if (i >= data.size()) return false;
        for (; i < data.size(); ++i) {
            const char16_t c = data[i];
            unsigned digit;
            if (c >= u'0' && c <= u'9') digit = c - u'0';
            else if (base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
            else if (base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
            else return false;
            number = number * base + digit;
            // Checked after each digit, so number is at most 0xFFFFFFFF before the next
            // multiplication and the 64-bit arithmetic cannot overflow. '4294967295' passes,
            // '4294967296' is refused.
            if (number > 0xFFFFFFFFull) return false;
        }
        value.isNumber = true;
        value.number = static_cast<DWORD>(number);
        return true;
    }

    void SkipSpace()
    {
        // The byte-order mark counts as blank, which is how a resource script may start with one.
        while (m_pos < m_text.size() && (m_text[m_pos] == u' ' || m_text[m_pos] == u'\t' || m_text[m_pos] == u'\r' ||
                                         m_text[m_pos] == u'\n' || m_text[m_pos] == 0xFEFF))
            ++m_pos;
    }

    bool Peek(std::u16string_view punctuation)
    {
        SkipSpace();
        // At the end of the text m_pos equals the size; compare accepts that position and simply
        // finds no match.
        return m_text.compare(m_pos, punctuation.size(), punctuation) == 0;
    }

    bool PeekWord(std::u16string_view word)
    {
        const size_t saved = m_pos;
        std::u16string next;
        bool quoted = false;
        const bool found = Next(next, quoted) && !quoted && platform::EqualNoCase(next, word);
        // The token is only looked at. m_failed is cleared too, because the caller reads the same
        // token again and an unterminated text sets it then.
        m_pos = saved;
        m_failed = false;
        return found;
    }

    bool Expect(std::u16string_view punctuation)
    {
        if (!Peek(punctuation)) return false;
        m_pos += punctuation.size();
        return true;
    }

    // The next token: a brace, an equals sign, a quoted text ('' is a quote)
    // or a bare word. False at the end (m_failed for an unterminated text).
    bool Next(std::u16string& token, bool& quoted)
    {
        SkipSpace();
        token.clear();
        quoted = false;
        if (m_pos >= m_text.size()) return false;
        const char16_t c = m_text[m_pos];
        if (c == u'{' || c == u'}' || c == u'=') {
            token.assign(1, c);
            ++m_pos;
            return true;
        }
        if (c == u'\'') {
            quoted = true;
            ++m_pos;
            for (;;) {
                if (m_pos >= m_text.size()) {
                    m_failed = true;
                    return false;
                }
                if (m_text[m_pos] == u'\'') {
                    // A doubled quote is one quote and does not end the text: 'it''s' gives it's.
                    if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'\'') {
                        token.push_back(u'\'');
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    return true;
                }
                token.push_back(m_text[m_pos++]);
            }
        }
        // The first character is neither blank nor punctuation here, so a bare word has at least
        // one character and each call moves on. Its delimiter is left for the next call: Key{
        // gives Key, then the brace.
        while (m_pos < m_text.size()) {
            const char16_t d = m_text[m_pos];
            if (d == u' ' || d == u'\t' || d == u'\r' || d == u'\n' || d == u'{' || d == u'}' || d == u'=' ||
                d == u'\'')
                break;
            token.push_back(d);
            ++m_pos;
        }
        return true;
    }

    std::u16string m_text;
    size_t m_pos = 0;
    bool m_failed = false;
};

// ERROR_ACCESS_DENIED (5), for example, becomes 0x80070005.
HRESULT FromStatus(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

HRESULT WriteValue(HKEY key, const ScriptValue& value)
{
    // A null name addresses the key's default value.
    const LPCWSTR name = value.name.empty() ? nullptr : value.name.c_str();
    if (value.isNumber)
        return FromStatus(
            RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.number), sizeof(DWORD)));
    // REG_SZ data is sized in bytes with its terminator: 'abc' takes (3 + 1) * 2 = 8.
    return FromStatus(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()),
                                     static_cast<DWORD>((value.text.size() + 1) * sizeof(WCHAR))));
}

// Writes a key's values, then descends into its subkeys. The first failure stops the walk and is
// returned, but what was written before it stays; AtlDllInstall answers that by unregistering.
HRESULT RegisterKeys(HKEY parent, const std::vector<ScriptKey>& keys)
{
    for (const ScriptKey& key : keys) {
        if (key.mark == ScriptKey::Mark::Delete) {
            // The result is ignored, as the key may not exist. Values and subkeys the script gives
            // a Delete key are not applied.
            RegDeleteTreeW(parent, key.name.c_str());
            continue;
        }
        if (key.mark == ScriptKey::Mark::ForceRemove) RegDeleteTreeW(parent, key.name.c_str());
        HKEY opened = nullptr;
        // Opens the key if it already exists, so without ForceRemove the values and subkeys it
        // holds are kept and the script's are added.
        HRESULT hr = FromStatus(
            RegCreateKeyExW(parent, key.name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr));
        if (FAILED(hr)) return hr;
        for (const ScriptValue& value : key.values) {
            hr = WriteValue(opened, value);
            if (FAILED(hr)) break;
        }
        if (SUCCEEDED(hr)) hr = RegisterKeys(opened, key.subkeys);
        RegCloseKey(opened);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Removes as much as it can: errors are ignored, so a partly registered or already removed script
// can be run again.
void UnregisterKeys(HKEY parent, const std::vector<ScriptKey>& keys)
{
    for (const ScriptKey& key : keys) {
        // A Delete key was not created by registering, so there is nothing to take back.
        if (key.mark == ScriptKey::Mark::Delete) continue;
        if (key.mark != ScriptKey::Mark::NoRemove) {
            // The whole tree goes, including entries the script never wrote. A key shared with
            // other programs therefore needs NoRemove.
            RegDeleteTreeW(parent, key.name.c_str());
            RegDeleteKeyW(parent, key.name.c_str());
            continue;
        }
        HKEY opened = nullptr;
        if (RegOpenKeyExW(parent, key.name.c_str(), 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) continue;
        // A kept key loses the named values listed in the script; its default value stays.
        for (const ScriptValue& value : key.values)
            if (!value.name.empty()) RegDeleteValueW(opened, value.name.c_str());
        UnregisterKeys(opened, key.subkeys);
        RegCloseKey(opened);
    }
}

}  // namespace

HRESULT CRegObject::AddReplacement(LPCOLESTR key, LPCOLESTR item)
{
    if (key == nullptr || item == nullptr) return E_INVALIDARG;
    // Names are stored case-folded, as Run looks them up, so %appid% finds APPID. Adding a name
    // again replaces its item, and items last until ClearReplacements.
    m_replacements[platform::FoldCase(key)] = item;
    return S_OK;
}

HRESULT CRegObject::ClearReplacements()
{
    m_replacements.clear();
    return S_OK;
}

HRESULT CRegObject::StringRegister(LPCOLESTR script) { return Run(script, true); }
HRESULT CRegObject::StringUnregister(LPCOLESTR script) { return Run(script, false); }
HRESULT CRegObject::ResourceRegister(HMODULE module, UINT id) { return RunResource(module, id, true); }
HRESULT CRegObject::ResourceUnregister(HMODULE module, UINT id) { return RunResource(module, id, false); }

HRESULT CRegObject::RunResource(HMODULE module, UINT id, bool registering)
{
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), u"REGISTRY");
    if (found == nullptr) return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
    const HGLOBAL loaded = LoadResource(module, found);
    const auto* bytes = static_cast<const unsigned char*>(LockResource(loaded));
    const DWORD size = SizeofResource(module, found);
    if (bytes == nullptr) return E_FAIL;
    // Resource data need not end in a zero, so it is copied into a string that does. An odd last
    // byte is dropped, and Run stops at the first zero character.
    std::u16string text(size / sizeof(WCHAR), u'\0');
    std::memcpy(text.data(), bytes, text.size() * sizeof(WCHAR));
    return Run(text.c_str(), registering);
}

// Expands the replacements, parses the whole result and only then goes through the roots in script
// order. A bad replacement or a syntax error thus returns before any registry change.
HRESULT CRegObject::Run(LPCOLESTR script, bool registering)
{
    if (script == nullptr) return E_INVALIDARG;
    // Replacements first: %NAME% by its item, %% by a percent sign.
    std::u16string text;
    for (const char16_t* p = script; *p != 0; ++p) {
        if (*p != u'%') {
            text.push_back(*p);
            continue;
        }
        const char16_t* end = p + 1;
        while (*end != 0 && *end != u'%') ++end;
        // A percent sign without a partner is an error, as is a name that was never added.
        if (*end == 0) return DISP_E_EXCEPTION;
        if (end == p + 1) {
            text.push_back(u'%');
        } else {
            const auto found = m_replacements.find(platform::FoldCase(std::u16string(p + 1, end)));
            if (found == m_replacements.end()) return DISP_E_EXCEPTION;
            // The item is inserted as it is; percent signs inside it are not expanded again.
            text += found->second;
        }
        // Continues after the closing percent sign, which the loop's ++p steps over.
        p = end;
    }
    std::vector<ScriptRoot> roots;
    ScriptReader reader(std::move(text));
    if (!reader.ReadRoots(roots)) return DISP_E_EXCEPTION;
    for (const ScriptRoot& root : roots) {
        HKEY base = root.key;
        HKEY opened = nullptr;
        if (!root.prefix.empty()) {
            const LSTATUS status = registering
                                       ? RegCreateKeyExW(root.key, root.prefix.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                         nullptr, &opened, nullptr)
                                       : RegOpenKeyExW(root.key, root.prefix.c_str(), 0, KEY_ALL_ACCESS, &opened);
            if (status != ERROR_SUCCESS) {
                // Without the classes key there is nothing to unregister below it, so the next
                // root is tried.
                if (!registering) continue;
                return FromStatus(status);
            }
            base = opened;
        }
        HRESULT hr = S_OK;
        if (registering) hr = RegisterKeys(base, root.subkeys);
        else UnregisterKeys(base, root.subkeys);
        if (opened != nullptr) RegCloseKey(opened);
        // Roots handled before the failing one keep their changes.
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// The setting stays until changed again, so a caller that wants it for one operation saves and
// restores the old value, as AtlDllInstall does.
HRESULT AtlSetPerUserRegistration(bool perUser)
{
    g_perUserRegistration.store(perUser);
    return S_OK;
}

HRESULT AtlGetPerUserRegistration(bool* perUser)
{
    if (perUser == nullptr) return E_POINTER;
    *perUser = g_perUserRegistration.load();
    return S_OK;
}
