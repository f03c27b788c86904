/*
 * Turns the driver's result codes into fixed English texts and wraps a code and a text in a small
 * XML error document. The two functions are independent: the caller looks up a text and passes it
 * on.
 */
#include "driver/common/lld_result_texts.h"

#include "driver/api/lld_result_codes.h"
#include "support/utilities/format_utils.h"

// The texts are literals, so the caller must not free them. Success and the Read results 69 and 77
// also give null, so check before making a string of the result.
const char16_t* GetLLDErrorText(DWORD code)
{
    switch (code) {
    case LLD_ERR_NOT_CONNECTED: return u"Cannot connect to the scanner.";
    case LLD_ERR_TIMEOUT: return u"The scanner did not respond within a specified time period.";
    case LLD_ERR_INTERNAL: return u"The LLD has stopped responding or an unexpected error has occurred.";
    case LLD_ERR_INVALID_HANDLE: return u"An invalid device handle has been passed to the LLD.";
    case LLD_ERR_INVALID_XML: return u"An invalid XML string has been passed to the LLD.";
    case LLD_ERR_INVALID_PARAMETER: return u"An LLD function has received an invalid parameter.";
    case LLD_ERR_INVALID_VALUE: return u"An XML string has an invalid value.";
    case LLD_ERR_WRONG_SEQUENCE: return u"Wrong command sequence";
    case LLD_ERR_IN_USE: return u"The scanner is in use by another application.";
    case LLD_ERR_NO_MEMORY: return u"The LLD cannot allocate enough memory to complete the operation.";
    case LLD_ERR_NOT_IMPLEMENTED: return u"The requested function is not implemented in the LLD.";
    case LLD_ERR_LAMP_WARMING_UP: return u"The scanner lamp is warming up.";
    case LLD_ERR_VALUE_ADJUSTED:
        return u"The LLD accepted the settings but at least one value was adjusted to an allowed value.";
    default: return nullptr;
    }
}

std::u16string BuildErrorDocument(DWORD code, const std::u16string& text)
{
    // The code is written in decimal: 0x8001 appears as 32769.
    return u"<Result><ErrorCode>" + FormatString(u"%u", code) + u"</ErrorCode><Description>" + text +
           u"</Description></Result>";
}
