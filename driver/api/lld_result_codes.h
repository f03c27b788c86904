#pragma once

// The driver's own result codes. 0 is success; 1 to 78 are scanner error
// codes of the command layer, in the same number space, where the driver
// takes two numbers that no scanner error uses for results of Read.
#include "platform/windows.h"

constexpr DWORD LLD_ERR_OK = 0;
constexpr DWORD LLD_ERR_NOT_CONNECTED = 0x8000;
constexpr DWORD LLD_ERR_TIMEOUT = 0x8001;
constexpr DWORD LLD_ERR_INTERNAL = 0x8002;
constexpr DWORD LLD_ERR_INVALID_HANDLE = 0x8003;
constexpr DWORD LLD_ERR_INVALID_XML = 0x8004;
constexpr DWORD LLD_ERR_INVALID_PARAMETER = 0x8005;
constexpr DWORD LLD_ERR_INVALID_VALUE = 0x8006;
constexpr DWORD LLD_ERR_WRONG_SEQUENCE = 0x8007;
constexpr DWORD LLD_ERR_IN_USE = 0x8008;
constexpr DWORD LLD_ERR_NO_MEMORY = 0x8009;
constexpr DWORD LLD_ERR_NOT_IMPLEMENTED = 0x800A;
constexpr DWORD LLD_ERR_LAMP_WARMING_UP = 0x800B;
constexpr DWORD LLD_ERR_VALUE_ADJUSTED = 0x800C;

// Read: the feeder was empty when a batch stopped by a double feed was to
// go on; the batch ended.
constexpr DWORD LLD_RESULT_FEEDER_EMPTY = 69;
// Read: no data in this call; the boundary is unchanged and the next call
// goes on.
constexpr DWORD LLD_RESULT_NO_DATA = 77;
