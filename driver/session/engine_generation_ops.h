#pragma once

// The session's commands, each sent in the command generation the command
// layer is set to (m_bNewCommandSet): the second generation's operation or
// its classic twin. Every one returns the command's success; the reason of
// a failure is the command layer's m_dwLastError.
#include <array>
#include <vector>

#include "driver/device/engine_imprinter_records.h"
#include "driver/device/engine_interface.h"
#include "driver/device/engine_lcd_payloads.h"
#include "driver/device/engine_nvram_data.h"

bool InquiryOfGeneration(CEngineInterface& engine, EngineInquiryData& inquiry);
bool ReadNVRAMOfGeneration(CEngineInterface& engine, EngineNVRAMData& nvram);
bool TestUnitReadyOfGeneration(CEngineInterface& engine);
// ResetFWNew or ResetUnit.
bool ResetFirmwareOfGeneration(CEngineInterface& engine);
bool ReserveUnitOfGeneration(CEngineInterface& engine, BYTE unit);
bool ReleaseUnitOfGeneration(CEngineInterface& engine, BYTE unit);
bool SendPowerSavingTimeOfGeneration(CEngineInterface& engine, WORD minutes);
bool SendPowerOffTimeOfGeneration(CEngineInterface& engine, WORD minutes);
// Second generation only: false (nothing sent) in the classic one.
bool SendERPTimeOfGeneration(CEngineInterface& engine, WORD minutes);

// The LCD string table (second generation only; the classic generation
// fails the header read): the 20-byte information header, then the strings
// into the caller's block.
bool ReadLCDStringInfoHeaderOfGeneration(CEngineInterface& engine, LCDStringInfoHeader& header);
bool ReadLCDStringDataAllOfGeneration(CEngineInterface& engine, std::vector<BYTE>& strings);

// The post-imprinter's records and ink level (second generation only).
bool GetImprInquiryOfGeneration(CEngineInterface& engine, ImprInquiryRecord& record);
bool GetImprInfoOfGeneration(CEngineInterface& engine, ImprInfoRecord& record);
bool GetImprNVMDataOfGeneration(CEngineInterface& engine, ImprNVMDataRecord& record);
bool ReadImprInkRemainingOfGeneration(CEngineInterface& engine, std::array<BYTE, 2>& ink);

// Releases a scan unit: the classic generation releases it; the second
// releases it and, after unit 1, unit 2 as well.
bool ReleaseScanUnitsOfGeneration(CEngineInterface& engine, BYTE unit);
// The document-feed-detection selection reset (second generation only).
bool SendResetDFDSelectionOfGeneration(CEngineInterface& engine);
// Disables and stops the post-imprinter (second generation only).
bool DisableImprinterOfGeneration(CEngineInterface& engine);
bool StopImprinterOfGeneration(CEngineInterface& engine);
