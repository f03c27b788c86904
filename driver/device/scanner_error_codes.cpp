/*
 * Translates failures from two sources into one range of DWORD codes. Errors of the operating
 * system go through a switch that also weighs whether the handle is open. Sense data goes first
 * through a table of exact ASC/ASCQ pairs and then, when no pair fits, through a coarser default
 * chosen by the sense key. Nothing is stored between calls, so the result depends on the arguments
 * alone.
 */
#include "driver/device/scanner_error_codes.h"

#include "driver/api/lld_result_codes.h"

namespace {

// The sense key is not part of the entry, so a listed pair gives the same code under any key.
struct SensePair {
    BYTE asc;
    BYTE ascq;
    DWORD code;
};

// The search takes the first match, so a second entry for the same pair would never be reached.
// Codes may repeat: 0x80/0x00 and 0x90/0x00 both give SCANERR_BUSY.
constexpr SensePair kSensePairs[] = {
    {0x00, 0x06, SCANERR_COMMUNICATION},
    {0x15, 0x01, SCANERR_MECHANICAL_POSITION},
    {0x15, 0x02, SCANERR_FLATBED_HOME_SENSOR},
    {0x15, 0x03, SCANERR_ADF_HOME_SENSOR},
    {0x15, 0x04, SCANERR_LOCKED},
    {0x1A, 0x00, SCANERR_INVALID_PARAMETER_LIST_LENGTH},
    {0x20, 0x00, SCANERR_INVALID_OPCODE},
    {0x24, 0x00, SCANERR_INVALID_CDB_FIELD},
    {0x25, 0x00, SCANERR_LUN_UNSUPPORTED},
    {0x26, 0x00, SCANERR_INVALID_FIELD_IN_PARAMETER_LIST},
    {0x26, 0x01, SCANERR_BAD_PARAMETER},
    {0x26, 0x02, SCANERR_WRONG_PARAMETER},
    {0x29, 0x00, SCANERR_BUS_RESET},
    {0x2C, 0x00, SCANERR_BAD_PARAMETER},
    {0x2C, 0x02, SCANERR_INVALID_WINDOW_COMBINATION},
    {0x2F, 0x00, SCANERR_COMMAND_CLEARED},
    {0x3D, 0x00, SCANERR_INVALID_IDENTIFY_BIT},
    {0x43, 0x00, SCANERR_UNKNOWN_MESSAGE},
    {0x44, 0x00, SCANERR_TARGET_FAILURE},
    {0x44, 0x01, SCANERR_DRAM_FAILURE},
    {0x44, 0x02, SCANERR_DRAM_FAILURE_2},
    {0x44, 0x03, SCANERR_WRITE_NVM_FAILED},
    {0x47, 0x00, SCANERR_PARITY},
    {0x49, 0x00, SCANERR_MESSAGE},
    {0x60, 0x00, SCANERR_LAMP_FAILURE},
    {0x60, 0x01, SCANERR_LAMP_FAILURE_1},
    {0x60, 0x02, SCANERR_LAMP_FAILURE_2},
    {0x62, 0x00, SCANERR_HEAD_POSITION},
    {0x80, 0x00, SCANERR_BUSY},
    {0x80, 0x01, SCANERR_ITEM_JAMMED},
    {0x80, 0x02, SCANERR_ADF_COVER_OPEN},
    {0x80, 0x03, SCANERR_NO_DOCUMENT},
    {0x80, 0x04, SCANERR_LONG_DOCUMENT},
    {0x80, 0x05, SCANERR_MULTIFEED},
    {0x80, 0x06, SCANERR_ADF_PREFEEDING},
    {0x80, 0x07, SCANERR_FLATBED_COVER_OPEN},
    {0x80, 0x08, SCANERR_FIRMWARE_MISMATCH},
    {0x80, 0x09, SCANERR_MULTISOURCE_FEED},
    {0x80, 0x0A, SCANERR_ADF_PAPER_START},
    {0x80, 0x0B, SCANERR_MULTI_ADF_PAPER_END_START},
    {0x80, 0x0C, SCANERR_MULTI_ADF_PAPER_END},
    {0x80, 0x1D, SCANERR_MISFEED},
    {0x80, 0x21, SCANERR_BLANK_PAGE},
    {0x80, 0x25, SCANERR_STAPLED_PAGE},
    {0x90, 0x00, SCANERR_BUSY},
    {0xA0, 0x01, SCANERR_FILTER_POSITION},
};

// Key 6 counts as success, but only for pairs the table lacks: with 0x29/0x00 the table answers
// first and the result is SCANERR_BUS_RESET. Keys without a case, such as 0x1, give
// SCANERR_UNKNOWN.
DWORD SenseKeyDefault(BYTE key)
{
    switch (key) {
    case 0x0: return SCANERR_NO_SENSE;
    case 0x2: return SCANERR_NOT_READY;
    case 0x3: return SCANERR_PAPER_JAM;
    case 0x4: return SCANERR_MECHANICAL;
    case 0x5: return SCANERR_INVALID_COMMAND;
    case 0x6: return SCANERR_OK;  // unit attention
    case 0x9: return SCANERR_VENDOR_SPECIFIC;
    case 0xB: return SCANERR_CANCELED;
    default: return SCANERR_UNKNOWN;
    }
}

}  // namespace

// The handle state matters only for errors without a case. Zero has none either, so call this only
// after a failure: with an open handle it would return SCANERR_UNKNOWN, not SCANERR_OK.
DWORD Win32ToScannerError(DWORD win32Error, bool handleOpen)
{
    switch (win32Error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
    case ERROR_GEN_FAILURE:
    case ERROR_NO_SUCH_DEVICE:
    case ERROR_OPERATION_ABORTED:
    case ERROR_DEVICE_NOT_CONNECTED: return LLD_ERR_NOT_CONNECTED;
    case WAIT_TIMEOUT: return LLD_ERR_TIMEOUT;
    default: return handleOpen ? SCANERR_UNKNOWN : LLD_ERR_NOT_CONNECTED;
    }
}

DWORD SenseToScannerError(const EngineSenseData& sense)
{
    const BYTE asc = sense.Get(SenseField::ASC);
    const BYTE ascq = sense.Get(SenseField::ASCQ);
    // Key 3 with 0x80/0x05 returns SCANERR_MULTIFEED (10) from the table; key 3 with an unlisted
    // pair falls through to SCANERR_PAPER_JAM (2).
    for (const SensePair& pair : kSensePairs) {
        if (pair.asc == asc && pair.ascq == ascq) return pair.code;
    }
    return SenseKeyDefault(sense.SenseKey());
}
