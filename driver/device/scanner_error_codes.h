#pragma once

// The scanner error codes of the command layer (1 to 78, 0 success) and the
// two functions that produce them from a failure: the device's Win32 error
// and the sense of a CHECK CONDITION. Their texts: scanner_error_text.h. The
// transport codes from 0x8000 are the driver's result codes
// (lld_result_codes.h).
#include "driver/device/engine_sense_data.h"
#include "platform/windows.h"

enum ScannerErrorCode : DWORD {
    SCANERR_OK = 0,
    SCANERR_UNKNOWN = 1,
    SCANERR_PAPER_JAM = 2,
    SCANERR_NOT_READY = 3,
    SCANERR_ADF_COVER_OPEN = 4,
    SCANERR_NO_DOCUMENT = 7,
    SCANERR_ITEM_JAMMED = 8,
    SCANERR_MULTIFEED = 10,
    SCANERR_INVALID_FIELD_IN_PARAMETER_LIST = 12,
    SCANERR_INVALID_PARAMETER_LIST_LENGTH = 13,
    SCANERR_BAD_PARAMETER = 14,
    SCANERR_WRONG_PARAMETER = 15,
    SCANERR_MECHANICAL = 19,
    SCANERR_INVALID_COMMAND = 21,
    SCANERR_NO_SENSE = 29,
    SCANERR_COMMUNICATION = 30,
    SCANERR_CANCELED = 31,
    SCANERR_BUS_RESET = 32,
    SCANERR_INVALID_WINDOW_COMBINATION = 33,
    SCANERR_COMMAND_CLEARED = 34,
    SCANERR_WRITE_NVM_FAILED = 35,
    SCANERR_TARGET_FAILURE = 37,
    SCANERR_PARITY = 38,
    SCANERR_MESSAGE = 39,
    SCANERR_LAMP_FAILURE = 40,
    SCANERR_LAMP_FAILURE_1 = 41,
    SCANERR_LAMP_FAILURE_2 = 42,
    SCANERR_HEAD_POSITION = 43,
    SCANERR_FIRMWARE_MISMATCH = 44,
    SCANERR_MULTISOURCE_FEED = 45,
    SCANERR_FILTER_POSITION = 46,
    SCANERR_MECHANICAL_POSITION = 47,
    SCANERR_FLATBED_HOME_SENSOR = 48,
    SCANERR_ADF_HOME_SENSOR = 49,
    SCANERR_LOCKED = 50,
    SCANERR_INVALID_IDENTIFY_BIT = 51,
    SCANERR_UNKNOWN_MESSAGE = 52,
    SCANERR_BUSY = 54,
    SCANERR_VENDOR_SPECIFIC = 55,
    SCANERR_INVALID_OPCODE = 56,
    SCANERR_INVALID_CDB_FIELD = 57,
    SCANERR_LUN_UNSUPPORTED = 58,
    SCANERR_DRAM_FAILURE = 59,
    SCANERR_DRAM_FAILURE_2 = 60,
    SCANERR_LONG_DOCUMENT = 61,
    SCANERR_ADF_PREFEEDING = 62,
    SCANERR_FLATBED_COVER_OPEN = 63,
    SCANERR_ADF_PAPER_START = 64,
    SCANERR_MULTI_ADF_PAPER_END_START = 65,
    SCANERR_MULTI_ADF_PAPER_END = 66,
    SCANERR_BLANK_PAGE = 68,
    SCANERR_STAPLED_PAGE = 73,
    SCANERR_MISFEED = 78,
};

// The code of a device's Win32 error: 0x8000 for the errors of a lost
// device, 0x8001 for a time-out, else 0x8000 when the handle is closed and 1
// when it is open.
DWORD Win32ToScannerError(DWORD win32Error, bool handleOpen);

// The code of a sense block: the pair ASC/ASCQ when the table lists it,
// else the sense key's default.
DWORD SenseToScannerError(const EngineSenseData& sense);
