#pragma once

// The engine's commands, each sent in the command generation the command
// layer is set to (m_bNewCommandSet): the second generation's operation or
// its classic twin. Each returns the command's success; the reason of a
// failure is the command layer's m_dwLastError. A command the generation
// does not offer fails unsent with LLD_ERR_NOT_IMPLEMENTED.
#include <array>
#include <vector>

#include "driver/device/engine_calibration.h"
#include "driver/device/engine_imprinter_records.h"
#include "driver/device/engine_interface.h"
#include "driver/device/engine_lcd_payloads.h"
#include "driver/device/engine_nvram_data.h"
#include "driver/device/gamma_layout.h"
#include "driver/device/parameter_set_choice.h"

// Identity, status and units.
bool InquiryOfGeneration(CEngineInterface& engine, EngineInquiryData& inquiry);
bool ReadNVRAMOfGeneration(CEngineInterface& engine, EngineNVRAMData& nvram);
bool TestUnitReadyOfGeneration(CEngineInterface& engine);
// ResetFWNew or ResetUnit.
bool ResetFirmwareOfGeneration(CEngineInterface& engine);
bool ReserveUnitOfGeneration(CEngineInterface& engine, BYTE unit);
bool ReleaseUnitOfGeneration(CEngineInterface& engine, BYTE unit);
// Releases a scan unit: the classic generation releases it; the second
// releases it and, after unit 1, unit 2 as well.
bool ReleaseScanUnitsOfGeneration(CEngineInterface& engine, BYTE unit);

// Timers.
bool SendPowerSavingTimeOfGeneration(CEngineInterface& engine, WORD minutes);
bool SendPowerOffTimeOfGeneration(CEngineInterface& engine, WORD minutes);
// Second generation only.
bool SendERPTimeOfGeneration(CEngineInterface& engine, WORD minutes);

// The scan pipeline's window, tables and media.
bool SetWindowOfGeneration(CEngineInterface& engine, SetWindowData& block);
bool SendMatrixOfGeneration(CEngineInterface& engine, const ColourMatrix& matrix);
// Fails unsent with LLD_ERR_INTERNAL when a colour's table is missing.
bool SendGammaTablesOfGeneration(CEngineInterface& engine, const GammaTableView& gamma);
bool SendTruncLenOfGeneration(CEngineInterface& engine, bool bFlag, DWORD dwLength);
bool SendJPEGTablesOfGeneration(CEngineInterface& engine, const JPEGQuantizationTables& tables);
bool ReadLampStatusOfGeneration(CEngineInterface& engine, BYTE& status);
bool MediaCheckOfGeneration(CEngineInterface& engine, BYTE& status);
bool ReadCalibrationFormatOfGeneration(CEngineInterface& engine, EngineCalibrationFormat& format);
// Second generation only.
bool SendUltrasonicSensorsOfGeneration(CEngineInterface& engine, const UltrasonicSensorRecord& record);
bool ReadDuplexTransferModeOfGeneration(CEngineInterface& engine, std::array<BYTE, kDuplexTransferModeLength>& reply);
// The document-feed-detection selection reset (second generation only).
bool SendResetDFDSelectionOfGeneration(CEngineInterface& engine);

// The panel (the DFD button and the LCD: second generation only).
bool ReadButtonStatusOfGeneration(CEngineInterface& engine, ButtonStatusRecord& status);
bool SendLEDNumOfGeneration(CEngineInterface& engine, BYTE number);
bool GetDFDButtonOfGeneration(CEngineInterface& engine, BYTE& state);
bool SendLCDStringOfGeneration(CEngineInterface& engine, std::array<BYTE, kLCDStringRecordLength>& record);
bool SendLCDDisplayOfGeneration(CEngineInterface& engine, BYTE* block, DWORD length);
// The LCD string table (the classic generation fails the header read): the
// 20-byte information header, then the strings into the caller's block.
bool ReadLCDStringInfoHeaderOfGeneration(CEngineInterface& engine, LCDStringInfoHeader& header);
bool ReadLCDStringDataAllOfGeneration(CEngineInterface& engine, std::vector<BYTE>& strings);

// The post-imprinter (second generation only): its records and ink level,
// then its job control.
bool GetImprInquiryOfGeneration(CEngineInterface& engine, ImprInquiryRecord& record);
bool GetImprInfoOfGeneration(CEngineInterface& engine, ImprInfoRecord& record);
bool GetImprNVMDataOfGeneration(CEngineInterface& engine, ImprNVMDataRecord& record);
bool ReadImprInkRemainingOfGeneration(CEngineInterface& engine, std::array<BYTE, 2>& ink);
bool StartImprinterOfGeneration(CEngineInterface& engine);
bool EnableImprinterOfGeneration(CEngineInterface& engine);
bool DisableImprinterOfGeneration(CEngineInterface& engine);
bool StopImprinterOfGeneration(CEngineInterface& engine);
bool CleanImprinterOfGeneration(CEngineInterface& engine);
// The 8-byte page setting that ends a page's imprint.
bool ResetImprinterPageSettingOfGeneration(CEngineInterface& engine);
