#pragma once

// The driver object of one opened scanner, as the export layer sees it.
#include <string>

#include "driver/lld_api_log.h"
#include "platform/windows.h"

class CScannerLLD {
public:
    explicit CScannerLLD(const std::u16string& devicePath);
    virtual ~CScannerLLD();

    virtual DWORD DoControlCode(DWORD dwControlCode, const WCHAR* strXMLIn, BSTR* pstrXMLOut, const void* pvBufIn,
                                size_t stSizeIn, void* pvBufOut, size_t* pstSizeOut);
    virtual DWORD Read(BYTE* pbyBufferOut, size_t* pstActualSizeOut, BSTR* pstrMetaOut, DWORD* pdwBoundary);
    virtual DWORD OpenScanner();
    virtual DWORD CloseScanner();
    // The error document of a result code.
    virtual void GetLastError(std::u16string& strError, DWORD dwResult);
    virtual void GetLastErrorString(std::u16string& strError, DWORD dwResult);

    const std::u16string& DevicePath() const { return m_devicePath; }

    CScannerLLD(const CScannerLLD&) = delete;
    CScannerLLD& operator=(const CScannerLLD&) = delete;

private:
    std::u16string m_devicePath;
};
