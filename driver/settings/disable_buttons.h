#pragma once

// DisableButtons: the installation's choice to take one document source of
// a scanner with several away. One DWORD of the model's registry key; the
// settings model reads the two source bits, the HAL's button poll the
// others.
#include <string>

#include "platform/windows.h"
#include "support/xml/xml_store.h"

inline constexpr DWORD kDisableButtonsSourceMask = 0xC000;
inline constexpr DWORD kDisableFeederSource = 0x8000;         // the ADF item goes
inline constexpr DWORD kDisableFlatbedOrTraySource = 0x4000;  // the flatbed item, or else the tray item

// The value DisableButtons of HKEY_LOCAL_MACHINE\Software\Lumexa\<model> in
// the 32-bit registry view, masked with kDisableButtonsSourceMask. A missing
// key or value, or a value that is not a DWORD, counts as 0.
DWORD ReadDisableButtons(const std::u16string& modelName);

// Applies the masked bits to the supported document. Only a document with
// more than one DocumentSource item changes: with kDisableFeederSource its
// ADF item is deleted (also when both bits are set); with
// kDisableFlatbedOrTraySource alone its Flatbed item, or its Tray item when
// it has no flatbed. When an item went, the document-source mode
// "FixedMultiSource" goes too and "SingleSource" becomes current and
// default. True when an item was deleted. The store's position is kept.
bool ApplyDisableButtons(MSXML6StoreBSTR& supported, DWORD bits);
