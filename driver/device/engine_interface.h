#pragma once

// CEngineInterface: the USB transport of the scanner engine's commands in
// both command generations, the status and sense of the last command, the
// scanner error code of a failure, and the engine's operations.
//
// One transaction (ExecuteCommand): the command phase (second generation:
// the 12-byte block as a USB vendor request; classic: the first 10 bytes of
// the block on bulk-out), the data phase on the bulk pipes, the status phase
// (3 bytes, status in byte 2; classic 1 byte), then the status evaluation: a
// CHECK CONDITION (2) runs the automatic REQUEST SENSE, whose sense decides
// the code. Every transaction of the process holds one lock, so phases of
// two commands never interleave, across scanners and threads.
//
// The owner (the driver object) binds the device with SetDevice, sets the
// generation (m_bNewCommandSet) and the sense format (m_bLongFormat) when it
// opens a scanner, sets m_dwTimeout before its operations, and reads
// m_dwLastError after a failed command; the data members are its interface.
#include <array>
#include <atomic>
#include <span>

#include "driver/device/engine_calibration.h"
#include "driver/device/engine_imprinter_records.h"
#include "driver/device/engine_inquiry_data.h"
#include "driver/device/engine_lcd_payloads.h"
#include "driver/device/engine_nvram_data.h"
#include "driver/device/engine_opcodes.h"
#include "driver/device/engine_panel_payloads.h"
#include "driver/device/engine_scan_payloads.h"
#include "driver/device/engine_sense_data.h"
#include "driver/device/scanner_base.h"
#include "driver/device/set_window_data.h"

struct EngineCommandBlock;

class CEngineInterface : public CScannerBase {
public:
    static constexpr BYTE kStatusGood = 0;
    static constexpr BYTE kStatusCheckCondition = 2;
    static constexpr DWORD kDefaultTimeout = 5000;

    CEngineInterface();
    ~CEngineInterface() override;

    J82_LOG_CLIENT_OVERRIDES(u"Engine Device")

public:
    bool ExecuteCommand(const BYTE* pbyCdb, DWORD dwCdbLength, void* pvBuffer, DWORD dwLength, int nDirection,
                        DWORD* pdwTransferred) override;
    // Binds the USB device and reads the identity: with a cached identity
    // block it is taken without I/O; else, with a probe timeout, one TEST
    // UNIT READY first, then INQUIRY (twice when needed) until byte 0 is 6.
    virtual bool SetDevice(CDevice* pDevice, const EngineInquiryData* pCachedInquiry, DWORD dwProbeTimeout);

    // The code of the bound device's last Win32 error (scanner_error_codes.h).
    DWORD InterfaceToScannerError();

    // Identity, sense and unit readiness, as the transport and SetDevice use
    // them.
    bool Inquiry(EngineInquiryData& inquiry);
    bool InquiryNew(EngineInquiryData& inquiry);
    bool RequestSense(EngineSenseData& sense);
    // nAutomatic 1: the transport's own sense after a CHECK CONDITION.
    bool RequestSenseNew(EngineSenseData& sense, int nAutomatic);
    bool TestUnitReady();
    bool TestUnitReadyNew();

    // Unit control (engine_unit_ops.cpp). WaitForUnitReady: up to ten TEST
    // UNIT READY of the current generation with a 3000 ms timeout; 0 when
    // ready, else the code of the last try (0x8001 at once on a timeout).
    DWORD WaitForUnitReady();
    bool ReserveUnit(BYTE byUnit);
    bool ReleaseUnit(BYTE byUnit);
    bool ReserveUnitNew(BYTE byUnit);
    bool ReleaseUnitNew(BYTE byUnit);
    // Releases the unit; in the second generation unit 1 releases unit 2 too.
    bool ReleaseScanUnits(BYTE byUnit);
    bool ResetUnit();
    bool ResetFWNew();

    // READ and SEND of both generations (engine_data_transfer_ops.cpp). A
    // read given pdwReceived may end short and reports its count there;
    // without it a short read fails.
    bool Read(EngineDataType type, void* pvBuffer, DWORD dwLength, DWORD* pdwReceived = nullptr);
    bool Send(EngineDataType type, WORD wQualifier, const void* pvBuffer, DWORD dwLength);
    bool ReadNew(EngineDataType type, void* pvBuffer, DWORD dwLength, DWORD* pdwReceived = nullptr);
    bool SendNew(EngineDataType type, const void* pvBuffer, DWORD dwLength);

    // The NVRAM block (engine_nvram_ops.cpp), in host order on both sides;
    // the sends leave the caller's block as it was.
    bool ReadNVRAM(EngineNVRAMData& nvram);
    // Clears the block; it stays cleared unless the whole read succeeds.
    bool ReadNVRAMNew(EngineNVRAMData& nvram);
    bool SendNVRAM(const EngineNVRAMData& nvram);
    bool SendNVRAMNew(const EngineNVRAMData& nvram);
    // SendNVRAMNew or SendNVRAM by generation.
    bool WriteNVRAM(const EngineNVRAMData& nvram);

    // Power timers in minutes (engine_timer_ops.cpp).
    bool SendPowerSavingTime(WORD wMinutes);
    bool SendPowerOffTime(WORD wMinutes);
    bool SendPowerSavingTimeNew(WORD wMinutes);
    bool SendPowerOffTimeNew(WORD wMinutes);
    bool SendERPTimeNew(WORD wMinutes);

    // Buttons, indicators and the input tray (engine_panel_ops.cpp).
    bool ReadButtonStatus(ButtonStatusRecord& status);
    bool ReadButtonStatusNew(ButtonStatusRecord& status);
    // The eight bytes of the value as the host holds it.
    bool SendLEDNum(ULONGLONG ullValue);
    bool SendLEDNumNew(DWORD dwNumber);
    bool ReadInputTrayAbility(InputTrayAbility& ability);
    bool SendTrayHeight(WORD wHeight);

    // The LCD (engine_lcd_ops.cpp). The display data and the string entries
    // are completed in the caller's buffer; a buffer that does not hold what
    // its header announces is refused (SCANERR_WRONG_PARAMETER) unsent.
    bool SendLCDDisplayData(BYTE* pbyBuffer, DWORD dwBufferLength);
    bool SendLCDSpecifyStringDataNew(std::array<BYTE, kLCDStringRecordLength>& record);
    bool ReadLCDSpecifyStringDataAllNew(BYTE* pbyBuffer, DWORD dwLength);
    bool ReadLCDStringInfoHeaderNew(LCDStringInfoHeader& header);

    // Calibration (engine_calibration_ops.cpp). One CalibrationStepNew is
    // one poll: the first starts the calibration (m_bCalibrationStarted),
    // every one reads the progress; the flag clears when it is finished.
    bool ReadCalibrationFormat(EngineCalibrationFormat& format);
    bool ReadCalibrationFormatNew(EngineCalibrationFormat& format);
    bool CalibrationStepNew();
    bool ReadCalibrationStepCountNew(DWORD& dwCount);

    // The firmware flash transfer (engine_flash_ops.cpp).
    bool SendFlashRAM(const BYTE* pbyData, DWORD dwLength);
    bool SendFlashRAMNew(const BYTE* pbyData, DWORD dwLength);

    // The post-imprinter (engine_imprinter_ops.cpp), second generation.
    bool GetImprInquiry(ImprInquiryRecord& record);
    bool GetImprInfoNew(ImprInfoRecord& record);
    bool GetImprNVMDataNew(ImprNVMDataRecord& record);
    bool SetImprParameterNew(const ImprParameterRecord& record);
    // The record's total length (bytes 3-6, host order) is turned big-endian
    // in place and that many bytes are sent; a length beyond the buffer is
    // refused unsent, as is the classic generation.
    bool SetImprPageSettingNew(BYTE* pbyRecord, DWORD dwBufferLength);
    bool EnableImprinterNew();
    bool DisableImprinterNew();
    bool StartImprinterNew();
    bool StopImprinterNew();
    bool CleanImprinterNew();
    bool ReadImprInkRemainingNew(std::array<BYTE, 2>& ink);
    // Scan operations (engine_window_ops.cpp, engine_image_read_ops.cpp,
    // engine_tables_ops.cpp, engine_media_ops.cpp). Each returns the
    // command's success; the reason of a failure is in m_dwLastError.
    //
    // The window. SetWindow sends the block's wire form (header length and
    // the multi-byte fields of descriptor bytes 0-64 big-endian) and leaves
    // the caller's block as it was. SetWindowNew clears the ADF byte's
    // drop-out bits 0x10 and 0x20 in the caller's block when both are set,
    // sends the 96-byte WindowDataNew and sets m_bBackgroundCheck for a
    // window that is not a sheet-feeder window.
    bool SetWindow(const SetWindowData& window);
    bool SetWindowNew(SetWindowData& window);
    bool Scan();
    bool ObjectPosition();
    bool ObjectPositionNew();  // sends nothing and succeeds

    // The image read (READ of data type 0 in the generation in force). On
    // success the bytes read are the bytes received. A read that ends with
    // an end-of-image sense (ImageReadEnd) reports the bytes the sense
    // counts (bEndFlag on entry: InfoBytes counts the missing bytes, else
    // the delivered ones) and the three page values: end of image sets
    // bEndFlag and succeeds, a blank page sets bEndFlag and fails (68), the
    // end of one side sets *pbSecondFlag and succeeds. dwCommandInfo is the
    // byte count the transport kept at the last CHECK CONDITION (0 without).
    bool ReadImageData(BYTE* pbyBuffer, DWORD dwLength, DWORD& dwBytesRead, bool& bEndFlag, DWORD& dwPageValue1,
                       DWORD& dwPageValue2, DWORD& dwPageValue3, DWORD& dwCommandInfo, bool* pbSecondFlag = nullptr);
    bool ReadBackgroundRaster(BYTE* pbyBuffer, DWORD dwLength);
    // With m_bBackgroundCheck set, a raster that is mostly light while the
    // identity's background reference is dark comes back all zero.
    bool ReadBackgroundRasterNew(BYTE* pbyBuffer, DWORD dwLength);

    // Tables. Each gamma table holds at least dwLength bytes (else nothing
    // is sent and the result is SCANERR_WRONG_PARAMETER); the second
    // generation refuses, the same way, a length whose payload (length + 8)
    // does not fit its 16-bit length field.
    bool SendGammaTables(std::span<const BYTE> red, std::span<const BYTE> green, std::span<const BYTE> blue,
                         DWORD dwLength);
    bool SendGammaTablesNew(std::span<const BYTE> red, std::span<const BYTE> green, std::span<const BYTE> blue,
                            DWORD dwLength);
    // The caller's matrix is not changed; the classic form sends it
    // big-endian.
    bool SendMatrix(const EngineColourMatrix& matrix);
    bool SendMatrixNew(const EngineColourMatrix& matrix);
    bool SendJPEGQuantizationTables(const JPEGQuantizationTables& tables);
    bool SendJPEGQuantizationTablesNew(const JPEGQuantizationTables& tables);
    // bFlag selects AVDT_TRUNC_LEN_B, else AVDT_TRUNC_LEN_A; the classic form
    // sends 2 bytes when m_bLongFormat is set, else 4.
    bool SendTruncLen(bool bFlag, DWORD dwLength);
    bool SendTruncLenNew(bool bFlag, DWORD dwLength);
    // Second generation only: false without sending in the classic one.
    bool SendIPNew(const ImageProcessingRecord& record);

    // Media, double feed, paper and lamp.
    bool MediaCheck(BYTE& byStatus, BYTE byCheckType);
    // Fails on a media condition even when its command succeeded: with ADF
    // status 0 the sense is asked for, and a code other than 0 and 29 fails.
    bool MediaCheckNew(BYTE& byStatus);
    bool GetDFDButtonNew(BYTE& byStatus);
    bool SendResetDFDSelectionNew();
    bool SendPaperControlNew(BYTE byMode);  // kPaperControlEject, kPaperControlRewind
    bool SendControlIndividualUltrasonicSensorNew(const UltrasonicSensorRecord& record);  // always true
    // Bytes 5-6 (the block size) come back in host order.
    bool ReadDuplexTransferMode(std::array<BYTE, kDuplexTransferModeLength>& reply);
    bool LampControl(bool bOn);
    bool ReadLampStatus(BYTE& byStatus);
    bool ReadLampStatusNew(BYTE& byStatus);

    EngineSenseData m_SenseData;
    EngineInquiryData m_InquiryData;
    BYTE m_byStatus = 0;
    DWORD m_dwLastError = 0;
    bool m_bInRequestSense = false;
    // Set by operations on any thread (the calibration thread too) before
    // their commands; read by the transport as each command starts.
    std::atomic<DWORD> m_dwTimeout{kDefaultTimeout};
    bool m_bCalibrationStarted = false;
    bool m_bTrayHeightSupported = false;
    bool m_bUltrasonicControlSupported = false;
    bool m_bAbilityFlag1 = false;
    bool m_bHasImprinter = false;
    bool m_bAbilityFlag7 = false;
    std::array<BYTE, 12> m_Cdb{};
    bool m_bLongFormat = false;
    bool m_bNewCommandSet = false;
    std::array<BYTE, 9> m_BackgroundReference{};
    bool m_bBackgroundCheck = false;

private:
    bool CommandPhase();
    bool DataPhase(void* pvBuffer, DWORD dwLength, int nDirection, DWORD& transferred);
    bool StatusPhase();
    // The automatic REQUEST SENSE after a CHECK CONDITION.
    void TakeUpCheckCondition(DWORD transferred);
    void CancelAndResetPipes(DWORD first, DWORD second);
    void LogSense(const EngineSenseData& sense);
    void LogNVRAM(const EngineNVRAMData& nvram);
    void LogCalibrationFormat(const EngineCalibrationFormat& format);
    void LogButtonStatus(const ButtonStatusRecord& status);
    bool SendImprControl(const char16_t* name, EngineDataType type, BYTE byValue);
    // RESERVE or RELEASE UNIT of either generation: the block, no data.
    bool SendUnitControl(const char16_t* name, BYTE byUnit, const EngineCommandBlock& cdb);
    // A classic power time (engine_timer_ops.cpp).
    bool SendPowerTime(const char16_t* name, EngineDataType type, WORD wMinutes);
    // A second-generation word record: the power times and the tray height.
    bool SendWordValueNew(const char16_t* name, EngineDataType type, WORD wValue);
    // The data phase and exit of READ and SEND of either generation, with
    // the bytes in the data log (engine_data_transfer_ops.cpp).
    bool ReadDataPhase(const EngineCommandBlock& cdb, void* pvBuffer, DWORD dwLength, DWORD* pdwReceived);
    bool SendDataPhase(const EngineCommandBlock& cdb, const void* pvBuffer, DWORD dwLength);
};
