#pragma once

// The scan pipeline's engine commands, each sent in the command generation
// the command layer is set to (m_bNewCommandSet): the second generation's
// operation or its classic twin. Each returns the command's success; the
// reason of a failure is the command layer's m_dwLastError. A command this
// generation does not offer fails unsent with LLD_ERR_NOT_IMPLEMENTED.
#include <array>

#include "driver/device/engine_calibration.h"
#include "driver/device/engine_interface.h"
#include "driver/settings/gamma_layout.h"
#include "driver/settings/parameter_set_choice.h"

bool SetWindowOfGeneration(CEngineInterface& engine, SetWindowData& block);
bool SendMatrixOfGeneration(CEngineInterface& engine, const ColourMatrix& matrix);
bool SendGammaTablesOfGeneration(CEngineInterface& engine, const GammaTableView& gamma);
bool SendTruncLenOfGeneration(CEngineInterface& engine, bool bFlag, DWORD dwLength);
bool SendJPEGTablesOfGeneration(CEngineInterface& engine, const JPEGQuantizationTables& tables);
bool ReadLampStatusOfGeneration(CEngineInterface& engine, BYTE& status);
bool MediaCheckOfGeneration(CEngineInterface& engine, BYTE& status);
bool ReadCalibrationFormatOfGeneration(CEngineInterface& engine, EngineCalibrationFormat& format);
bool ScanReserveUnit(CEngineInterface& engine, BYTE unit);
bool ScanReleaseUnit(CEngineInterface& engine, BYTE unit);
bool ScanResetFirmware(CEngineInterface& engine);
// Second generation only.
bool ScanSendResetDFDSelection(CEngineInterface& engine);
bool ScanSendUltrasonicSensors(CEngineInterface& engine, const UltrasonicSensorRecord& record);
bool ScanReadDuplexTransferMode(CEngineInterface& engine, std::array<BYTE, kDuplexTransferModeLength>& reply);

// The post-imprinter's job control (second generation only).
bool ImprinterStart(CEngineInterface& engine);
bool ImprinterEnable(CEngineInterface& engine);
bool ImprinterDisable(CEngineInterface& engine);
bool ImprinterStop(CEngineInterface& engine);
bool ImprinterClean(CEngineInterface& engine);
// The 8-byte page setting that ends a page's imprint.
bool ImprinterResetPageSetting(CEngineInterface& engine);
