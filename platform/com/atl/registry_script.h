#pragma once

// The registrar: runs a registration script (the text of a "REGISTRY"
// resource) against the registry, to register or to unregister.
//
//     HKCR
//     {
//         NoRemove AppID
//         {
//             '%APPID%' = s 'Name'
//             ForceRemove 'Sub' { val Value = s '%VALUE%' }
//         }
//     }
//
// Roots are HKCR, HKCU, HKLM, HKU (or their HKEY_ names). A key is a bare or
// quoted name, optionally with a default value (= s 'text', = d 'number'),
// optionally with a block of values (val Name = s|d ...) and subkeys.
// Registering creates every key and writes every value (ForceRemove deletes
// the key's tree first); unregistering removes every key that is not marked
// NoRemove, with its tree, and visits the subkeys of those that are. Delete
// removes a key when registering. %NAME% is replaced by the value added
// under NAME; %% is a percent sign.
//
// Under per-user registration, HKCR means the current user's
// Software\Classes; otherwise the machine's Software\Classes.
#include <map>
#include <string>

#include "platform/base/export.h"
#include "platform/base/win_types.h"

class J82_PLATFORM_API CRegObject {
public:
    HRESULT AddReplacement(LPCOLESTR key, LPCOLESTR item);
    HRESULT ClearReplacements();

    HRESULT StringRegister(LPCOLESTR script);
    HRESULT StringUnregister(LPCOLESTR script);
    // The script held by a module's resource of type "REGISTRY" (UTF-16, an
    // optional byte-order mark).
    HRESULT ResourceRegister(HMODULE module, UINT id);
    HRESULT ResourceUnregister(HMODULE module, UINT id);

private:
    HRESULT Run(LPCOLESTR script, bool registering);
    HRESULT RunResource(HMODULE module, UINT id, bool registering);

    std::map<std::u16string, std::u16string> m_replacements;
};

// Per-user registration, for the calling process: HKCR in scripts (and the
// type-library and class keys registered through them) goes under HKCU.
J82_PLATFORM_API HRESULT AtlSetPerUserRegistration(bool perUser);
J82_PLATFORM_API HRESULT AtlGetPerUserRegistration(bool* perUser);
