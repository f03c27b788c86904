#pragma once

// The shapes of the VARIANTs a client hands to the control dispatch. The
// HAL reads and writes their 8-byte data field directly.
#include <cstddef>

#include "platform/com/safearray.h"
#include "platform/com/variant.h"

constexpr VARTYPE kByteArrayType = VT_ARRAY | VT_UI1;

// VT_I4 or VT_UI4: a DWORD can go into its data field.
inline bool HoldsDwordOutput(const VARIANT* v) { return v->vt == VT_I4 || v->vt == VT_UI4; }

// A one-dimensional byte array with element size 1 and lower bound 0: its
// data and element count. False for any other shape.
bool ByteArrayOf(const VARIANT* v, BYTE** data, size_t* size);
