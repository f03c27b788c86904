#pragma once

// The sample local server j82-com-sample-server: a HAL-shaped object
// (IPYRHAL, and IConnectionPointContainer with one connection point for
// IPYRHALEvents) served from another process, for the cross-process tests.
// Its IDispatch answers over the HAL interface's type information.
//
// Its Control swaps the two buffers (the input comes back in pvBufOut, the
// old output in pvBufIn), copies the input text to the output text and
// answers the control code itself as its HRESULT, except for the codes
// below, which report on the server. LockScanner stores lPID + 1 in the
// status and answers dwTimeout; UnlockScanner stores 77 and answers 12;
// Read remembers its texts and answers lSessionBoundary.
//
// Started as "j82-com-sample-server [mode] -Embedding". Modes: none (serve
// the class), "exit" (end at once, code 3), "idle" (run a while without
// registering), "client" (a client process: create the class, then wait to
// be killed).
#include "platform/com/com.h"

// {3D0C7A10-5B2E-4C61-9F3A-7E1D2C3B4A50}
inline constexpr CLSID CLSID_SampleLocalHal = {
    0x3D0C7A10, 0x5B2E, 0x4C61, {0x9F, 0x3A, 0x7E, 0x1D, 0x2C, 0x3B, 0x4A, 0x50}};

inline constexpr const char* kSampleLocalServerProgram = "j82-com-sample-server";

// Control codes that report on the server; the answer is in pvBufOut.
enum SampleControl : LONG {
    kSampleCallerProcess = 0x5000,  // VT_UI4: CallingProcessId() during the call
    kSampleServerProcess = 0x5001,  // VT_UI4: the server's process id
    kSampleLiveObjects = 0x5002,    // VT_I4: HAL objects alive in the server
    kSampleLastRead = 0x5003,       // the last Read's raster name as the text, its metadata name as VT_BSTR
    kSampleControlCount = 0x5004,   // VT_I4: Control calls served, this one included
    kSampleBadOutType = 0x5005,     // leaves a reference to the server's own memory in pvBufOut
    kSampleSecurity = 0x5006,       // VT_I4: the authentication level the server gave CoInitializeSecurity
    kSampleSinkCount = 0x5007,      // VT_I4: sinks advised now
    kSampleOnMainThread = 0x5008,   // VT_BOOL: the call runs on the thread that registered the class
    // Changes what a by-reference pvBufIn refers to: VT_I4 doubled, VT_BSTR
    // repeated, VT_VARIANT replaced by VT_R8 0.25.
    kSampleChangeReferent = 0x5009,
    // A call in two steps, each serving the thread's calls: the first holds
    // calls that ask to wait back (until one was held, or 10 s), the second
    // lets them in (for pvBufIn's VT_I4 ms). Answers S_OK.
    kSampleHoldThenLetIn = 0x500A,
    // A call that asks to wait: VT_I4 in pvBufOut, the step of a two-step
    // call it ran inside (1 or 2, 0 outside one) plus 10 for each time it
    // was held back first.
    kSampleWhichStep = 0x500B,
    // VT_I4 in pvBufOut: the step of the two-step call running now (0:
    // none), asking nothing.
    kSampleStepNow = 0x500C,
};
