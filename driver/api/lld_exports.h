/*
 * Callers reach the driver through two entry points: Control answers a control code from XML or a
 * buffer, and Read hands out image data chunk by chunk.
 */
#pragma once

// The driver library's two exports.
#include "platform/windows.h"

// C linkage keeps the plain names, so a loader finds them by name.
#define J82LD_EXPORT extern "C" __attribute__((visibility("default")))

J82LD_EXPORT int Control(void* pvDevHandle, DWORD dwControlCode, const WCHAR* strXMLIn, BSTR* pstrXMLOut,
                         const void* pvBufIn, size_t stSizeIn, void* pvBufOut, size_t* pstSizeOut, BSTR* pstrError);

J82LD_EXPORT int Read(void* pvDevHandle, BYTE* pbyBufferOut, size_t* pstActualSizeOut, BSTR* pstrMetaOut,
                      DWORD* pdwBoundary);
