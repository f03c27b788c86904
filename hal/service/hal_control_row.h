#pragma once

// One row of the HAL's table of control codes (CPYRHALScannerBase::
// ControlCodes): what the dispatch does with a code, what its traces call
// it and what it hands the driver. The dispatch, the trace names, the
// dispatch tests and the fuzzer all read the rows; a code that needs more
// than the common forward names a handler of its own.
#include <cstdint>

#include "platform/com/variant.h"
#include "platform/windows.h"

class CPYRHALScannerBase;
struct HalControlRow;

// The client's VARIANTs as the common forward reads them. Every shape that
// takes pvBufIn's data checks its type first and answers E_FAIL to another;
// the DWORD outputs want a VT_I4 or VT_UI4 pvBufOut and answer E_INVALIDARG
// to another. Both checks come before the driver's.
enum class HalControlArgs : std::uint8_t {
    None,                 // no buffer
    DwordIn,              // pvBufIn VT_UI4: its 4 data bytes go in
    OptionalDwordIn,      // pvBufIn's 4 data bytes when it is VT_UI4, else no buffer
    DwordOut,             // the driver's DWORD comes back into pvBufOut's data (size 4)
    DwordInOut,           // DwordIn and DwordOut
    I8In,                 // pvBufIn VT_I8: its 8 data bytes go in
    VariantIn,            // the whole VARIANT pvBufIn (24 bytes), whatever its type
    ByteArrayIn,          // pvBufIn a one-dimensional byte array from 0: its elements go in
    OptionalByteArrayIn,  // the elements when pvBufIn is a byte array (which must be as above), else no buffer
};

// Whether the driver's DWORD comes back into pvBufOut.
constexpr bool TakesDwordOut(HalControlArgs args)
{
    return args == HalControlArgs::DwordOut || args == HalControlArgs::DwordInOut;
}

// Whether pvBufIn can give the driver an input buffer.
constexpr bool GivesBufferIn(HalControlArgs args)
{
    return args != HalControlArgs::None && args != HalControlArgs::DwordOut;
}

// The arguments of one raw_Control call, and the driver's error text of it,
// which the dispatch frees when the call ends.
struct HalControlCall {
    BSTR strXMLIn;
    BSTR* pstrXMLOut;
    VARIANT* pvBufIn;
    VARIANT* pvBufOut;
    BSTR error = nullptr;
};

// A code's own handler. It may run the common forward of its row
// (ForwardRow) before or after what it does itself.
using HalControlHandler = HRESULT (*)(CPYRHALScannerBase& scanner, const HalControlRow& row, HalControlCall& call);

struct HalControlRow {
    DWORD code;         // PYRHAL_CC_*, the row's place in the table
    const WCHAR* name;  // "PYRHAL_CC_INFO": the traces' name of the code
    DWORD driverCode;   // the PYRLLD_CC_* code it sends; 0: it sends none
    HalControlArgs args;
    bool xmlIn;                 // the driver receives the input text
    bool xmlOut;                // ... and the client's output string
    bool traceFailure;          // a driver failure leaves an error trace
    bool inUseAnswer;           // a driver failure with the error code 0x8008 answers 170
    HalControlHandler handler;  // nullptr: the common forward, or no action without a driver code
};

// The name of the code's row: "PYRHAL_CC_INFO" and so on;
// "PYRHAL_CC_UNKNOWN" above 40.
const WCHAR* HalControlCodeName(DWORD code);
