#include "driver/scanner_lld.h"

#include "driver/device/scanner_error_text.h"
#include "driver/lld_result_codes.h"

CScannerLLD::CScannerLLD(const std::u16string& devicePath) : m_devicePath(devicePath) {}

CScannerLLD::~CScannerLLD() = default;

DWORD CScannerLLD::DoControlCode(DWORD, const WCHAR*, BSTR*, const void*, size_t, void*, size_t*)
{
    return LLD_ERR_NOT_IMPLEMENTED;
}

DWORD CScannerLLD::Read(BYTE*, size_t*, BSTR*, DWORD*) { return LLD_ERR_NOT_IMPLEMENTED; }

DWORD CScannerLLD::OpenScanner() { return LLD_ERR_NOT_CONNECTED; }

DWORD CScannerLLD::CloseScanner() { return LLD_ERR_OK; }

void CScannerLLD::GetLastError(std::u16string& strError, DWORD dwResult)
{
    std::u16string text;
    if (dwResult == 2) {
        text = u"An item is jammed in the scanner.";
    } else if (dwResult == 75) {
        text = u"The ADF cable is not securely plugged into the base of the scanner.";
    } else if (const char16_t* own = GetLLDErrorText(dwResult)) {
        text = own;
    } else {
        GetLastErrorString(text, dwResult);
    }
    strError = BuildErrorDocument(dwResult, text);
}

void CScannerLLD::GetLastErrorString(std::u16string& strError, DWORD dwResult) { strError = GetErrorText(dwResult); }
