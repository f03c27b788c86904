#pragma once

// The panel's commands in the command generation the command layer is set
// to (m_bNewCommandSet). Each returns the command's success; the reason of a
// failure is the command layer's m_dwLastError (LLD_ERR_NOT_IMPLEMENTED for a
// command the generation does not offer: nothing is sent then).
#include <array>

#include "driver/device/engine_interface.h"

bool ReadButtonStatusOfGeneration(CEngineInterface& engine, ButtonStatusRecord& status);
bool SendLEDNumOfGeneration(CEngineInterface& engine, BYTE number);
// Second generation only.
bool GetDFDButtonOfGeneration(CEngineInterface& engine, BYTE& state);
bool ResetDFDSelectionOfGeneration(CEngineInterface& engine);
bool SendLCDStringOfGeneration(CEngineInterface& engine, std::array<BYTE, kLCDStringRecordLength>& record);
bool SendLCDDisplayOfGeneration(CEngineInterface& engine, BYTE* block, DWORD length);
