#pragma once

// The driver for scanner engines that speak the engine command set: it owns
// the device, the command layer and the settings, holds the session state and
// implements every operation of a driver object.
#include <array>
#include <atomic>
#include <memory>
#include <span>

#include "driver/device/engine_interface.h"
#include "driver/device/usb_device.h"
#include "driver/pyr_base_lld.h"
#include "driver/scan/state/background_state.h"
#include "driver/scan/state/chunk_metadata.h"
#include "driver/scan/state/image_read_state.h"
#include "driver/settings/scanner_settings_engine.h"
#include "platform/base/mutex.h"

class ImageReadMachine;
class MSXML6StoreSTL;

// The process's session lock (driver/session/process_session_state.h).
platform::RecursiveMutex& SessionLock();

class CPYREngineLLD : public CPYRBaseLLD {
public:
    explicit CPYREngineLLD(const std::u16string& devicePath);
    ~CPYREngineLLD() override;

    J82_LOG_CLIENT_OVERRIDES(u"PYR Engine LLD")

public:
    // The arguments of a control-code request as DoControlCode received them.
    struct ControlRequest {
        const WCHAR* strXMLIn;
        BSTR* pstrXMLOut;
        const void* pvBufIn;
        size_t stSizeIn;
        void* pvBufOut;
        size_t* pstSizeOut;
    };
    // Whether a request sets the wake-up event: after its handler, whatever
    // the result, and after a refusal of its sizes too.
    enum class ControlWakeup : bool { None, AfterCall };
    // One control code and where it is handled. Before the handler the
    // dispatcher checks the sizes: at least inputSize bytes at pvBufIn (a
    // null pvBufIn holds none) and an output capacity (*pstSizeOut, 0
    // without it) of at least outputSize; a request short of either is
    // answered 0x8005 without a call.
    struct ControlCodeEntry {
        DWORD code;
        DWORD (*handler)(CPYREngineLLD& lld, const ControlRequest& request);
        ControlWakeup wakeup;
        size_t inputSize;
        size_t outputSize;
    };
    // The control-code table (pyr_engine_lld.cpp): one entry for every
    // PYRLLD_CC_ code, the index of where each is handled. A code without
    // an entry is answered 0x800A.
    static std::span<const ControlCodeEntry> ControlCodes();

    // Reopens a device handle a session event closed (device codes but the
    // session event), then runs the code's entry.
    DWORD DoControlCode(DWORD dwControlCode, const WCHAR* strXMLIn, BSTR* pstrXMLOut, const void* pvBufIn,
                        size_t stSizeIn, void* pvBufOut, size_t* pstSizeOut) override;
    void GetLastErrorString(std::u16string& strError, DWORD dwResult) override;

    // Session.
    virtual DWORD GetStatus();
    virtual DWORD LockScanner(const void* pvBufIn, size_t stSizeIn);
    virtual DWORD UnlockScanner();
    DWORD OpenScanner() override;
    DWORD CloseScanner() override;
    // Settings and information (driver/operations/). The documents handed
    // out are new COM strings the caller frees.
    // The defaults again (open, locked or not; nothing is sent): the new
    // current document.
    virtual DWORD ResetCurrentSettings(BSTR* pstrXMLOut);
    virtual DWORD ResetHardware();
    virtual DWORD CancelOperation();
    // The PYRScanner document: the NVRAM read under the caller's lock or a
    // lock taken without waiting (the read replaces the NVRAM copy), else
    // from the copy.
    virtual DWORD GetScannerInfoString(BSTR* pstrXMLOut);
    // In every state.
    virtual DWORD GetScannerSupportedString(BSTR* pstrXMLOut);
    virtual DWORD GetScannerCurrentString(BSTR* pstrXMLOut);
    // New settings, with the changed power timers sent; a refused timer or
    // a lock that cannot be taken leaves the previous settings in force.
    virtual DWORD SetScannerCurrentString(const WCHAR* strXMLIn);
    // Buttons, sensors, indicators, LCD.
    virtual DWORD PollSensor(void* pvBufOut, const WCHAR* strXMLIn);
    virtual DWORD PollButton(void* pvBufOut, const WCHAR* strXMLIn);
    virtual DWORD PollButtons(BSTR* pstrXMLOut);
    // Maintenance.
    // Whether the command layer found an imprinter; always 0.
    virtual DWORD FindImprinter(bool& bPresent);
    virtual DWORD SetTrayHeight(WORD wHeight);
    virtual DWORD SendLCDString(WORD wLine, const WCHAR* strText);
    virtual DWORD StartCalibration(BSTR* pstrXMLOut);
    virtual DWORD GetCalibrationStatus(const void* pvBufIn, void* pvBufOut, size_t stSizeOut, BSTR* pstrXMLOut);
    // Firmware (driver/firmware/). A slave size of 0 means no slave image.
    virtual DWORD SendFirmware(const BYTE* pbyMaster, size_t stMasterSize, const BYTE* pbySlave, size_t stSlaveSize);
    virtual DWORD WriteFirmware(const void* pvBufIn, size_t stSizeIn, const WCHAR* strXMLIn);
    virtual DWORD WriteDefaultFirmware();
    virtual bool CheckFirmwareImages(const BYTE* pbyMaster, size_t stMasterSize, const BYTE* pbySlave,
                                     size_t stSlaveSize);
    // The 10-byte trailer of an image into pbyTrailer (*pstTrailerSize bytes
    // of room, then the trailer's size): 0, or SCANERR_WRONG_PARAMETER when
    // the room or the image is too small.
    virtual DWORD BuildFirmwareTrailer(const BYTE* pbyImage, size_t stImageSize, BYTE* pbyTrailer,
                                       size_t* pstTrailerSize);
    virtual DWORD GetIndicator(void* pvBufOut, size_t* pstSizeOut, const WCHAR* strXMLIn);
    virtual DWORD SetIndicator(const void* pvBufIn, size_t stSizeIn, const WCHAR* strXMLIn);
    virtual DWORD ResetScannerCounter(const void* pvBufIn, size_t stSizeIn, const WCHAR* strXMLIn);
    virtual DWORD ExecControl(const void* pvBufIn, size_t stSizeIn, const WCHAR* strXMLIn);
    virtual DWORD SessionStateChanged(const void* pvBufIn, size_t stSizeIn);
    virtual DWORD WriteToLCD(const void* pvBufIn, size_t stSizeIn, const WCHAR* strXMLIn);
    // Calibration (driver/maintenance/): a step succeeded; the last
    // announced step was sent.
    virtual bool IsCalibrated() { return m_bCalibrated; }
    virtual bool IsCalibrationDone() { return m_bCalibrationDone; }
    // The calibration thread's body.
    virtual void CalibrationThread();

    // Power timers, in the command generation of the model (the normal
    // command timeout); true when the scanner took the value. The ERP timer
    // exists only in the second generation.
    virtual bool SendPowerSavingTime(WORD wMinutes);
    virtual bool SendPowerOffTime(WORD wMinutes);
    virtual bool SendERPTime(WORD wMinutes);
    // Inquiry byte 149 has both 0x01 and 0x04; inquiry byte 164 has 0x08.
    virtual bool HasPowerOffTimer(const EngineInquiryData& inquiry);
    // The engine reports the tray height (the command layer's flag from the
    // second-generation identity).
    virtual bool GetCommandFlag();
    virtual bool HasERPTimer(const EngineInquiryData& inquiry);
    virtual bool GetModelOption();
    // The scanner's identity and configuration: from the device (own mode)
    // or from the process's identity cache (shared mode).
    virtual DWORD GetScannerCfg(bool bFromDevice);
    // The older driver generation's access event (per object: only the
    // object that took it gives it back).
    virtual bool LoadOldLLDSyncObject();
    virtual void UnLoadOldLLDSyncObject();
    virtual bool UnlockOldLLDSyncObject();
    virtual bool LockOldLLDSyncObject(DWORD dwTimeout);

    // Reconnect whenever the device handle is closed (a session event, a
    // failed reopen): true while the device object's handle is closed.
    virtual bool IsDeviceHandleClosed();
    // Reopens the device, draining stale data (its result is not used).
    virtual void ReopenDevice();

    // Scan results (driver/scan/): each chunk's metadata document, and the
    // background raster with its averages.
    // The metadata document of a chunk as a new COM string (the caller frees
    // it); false, with the reason logged and the string null, on failure.
    // Block-interleaved duplex raw data goes to GenerateMetaDataBothSides.
    virtual bool GenerateMetaData(CScannerSettings_Engine& settings, const ChunkMetadata& chunk, BSTR* pstrMetaData);
    virtual bool GenerateMetaDataBothSides(CScannerSettings_Engine& settings, const ChunkMetadata& chunk,
                                           BSTR* pstrMetaData);
    // Replaces the metadata document cached with the background raster.
    void CacheChunkMetadata(const WCHAR* strMetaData);
    // Reads the background raster into the cache at the first page of a
    // batch: from the engine (engineRaster) or by a one-line scan, then its
    // averages for a gray or colour window. 0, the command layer's code, or
    // 0x8009 when the cache cannot be allocated.
    DWORD RefreshBackground(CScannerSettings_Engine& settings, const WindowDescriptor& window, bool engineRaster);
    // The one-line duplex background scan over the feeder's full width into
    // buffer (*size bytes: a front and a back line).
    virtual DWORD ReadBackground(CScannerSettings_Engine& settings, BYTE* buffer, DWORD* size);
    // The engine's background raster of the window, size bytes.
    virtual bool ReadBackgroundRaster(const WindowDescriptor& window, BYTE* buffer, DWORD size);
    // Fills n bytes with the side's background; 0.
    virtual DWORD FillWithBackground(BYTE* out, DWORD n, const WindowDescriptor& window, bool backSide,
                                     DWORD bytesPerLine);
    // The side's last line that is not background after this chunk of K
    // bytes (trailing_background.h), previousContentLines when it has none.
    DWORD BackgroundTrailingLines(const WindowDescriptor& window, const BYTE* data, DWORD K, DWORD linesBefore,
                                  bool backSide, DWORD bytesPerLine, DWORD previousContentLines) const;
    const BackgroundState& Background() const { return m_Background; }

    // The scan pipeline (driver/scan/). Read hands out a batch's image data
    // chunk by chunk with each chunk's metadata and boundary; PrepareScan
    // sets the engine up for a page (bMediaCheck non-zero: check the feeder,
    // else it is the media status found at the previous page end). Both
    // return 0 or the result code.
    DWORD Read(BYTE* pbyBufferOut, size_t* pstActualSizeOut, BSTR* pstrMetaOut, DWORD* pdwBoundary) override;
    virtual DWORD PrepareScan(BYTE bMediaCheck);
    // The feeder's media status; 0 or the command layer's code.
    virtual DWORD MediaCheck(BYTE& byStatus);
    // One image-data read through the command layer, then the wake-up event.
    virtual bool ReadImageData(BYTE* pbyBuffer, DWORD dwLength, DWORD& dwBytesRead, bool& bEndFlag, DWORD& dwPageValue1,
                               DWORD& dwPageValue2, DWORD& dwPageValue3, DWORD& dwCommandInfo, bool* pbRestartFlag);
    // Builds both quantisation tables of scale S into out (luminance, then
    // chrominance) and sends them; the command's success.
    virtual bool ChrominanceQuantizationTable(int scale, QuantizationTablePair& out);
    // The tables last sent (64 bytes each, natural order); 64.
    virtual DWORD GetLuminanceQuantizationTable(const BYTE** table);
    virtual DWORD GetChrominanceQuantizationTable(const BYTE** table);
    // A model's last change to a window block before it is sent.
    virtual void AdjustWindowBlock(SetWindowData& block);

    DWORD PageNumber() const { return m_dwPageNumber; }
    WORD TrayHeight() const { return m_wTrayHeight; }
    DWORD Status() const { return m_ulStatus; }
    const std::u16string& SerialNumber() const { return m_strSerialNumber; }
    const std::u16string& FirmwareVersion() const { return m_strFirmwareVersion; }
    CScannerSettings_Engine* Settings() const { return m_pSettings.get(); }

protected:
    // The button thread of the process: started by the first open that takes
    // the button-thread event, stopped by the last close or a removal. Both
    // run under the session lock; Stop answers true when the thread did not
    // end within the thread wait and was left to end by itself.
    void StartButtonThread() J82_REQUIRES(SessionLock());
    bool StopButtonThread(const char16_t* notRespondingFormat) J82_REQUIRES(SessionLock());
    // The supported-settings text the panel requests look their elements up
    // in (the caller frees it; null when there is none).
    virtual BSTR SupportedDocumentForPanel();
    // Bit 0x04 of identity byte 51: the engine reports button events.
    bool ReportsButtonEvents() const;
    // The supported-settings document in the store, positioned on the
    // element at path: LLD_ERR_OK, or a failure logged as the operation's
    // and its result.
    DWORD LoadPanelElement(const char16_t* operation, const WCHAR* path, MSXML6StoreSTL& store);
    // The bodies of PollButton and PollSensor: the result, and the state
    // (0 on failure).
    DWORD PollButtonState(const WCHAR* strButton, DWORD& state);
    DWORD PollSensorState(const WCHAR* strSensor, DWORD& state);
    // The indicator element's Type: 0 with segment true for "Segment" and
    // false for "LED"; any other type, or no element, is logged and refused.
    DWORD IndicatorType(const char16_t* operation, const WCHAR* strIndicator, bool& segment);
    // Closes the device handle under the command lock, so that the close
    // never falls inside a transaction; after a session event the next
    // device request reopens it.
    void CloseDeviceHandleBetweenCommands(bool reopenAtNextRequest);
    // The read state a lock starts from.
    void ResetReadState();
    // Ends the calibration thread and closes its handle: with bStop the
    // thread is asked to stop at its next wait; the wait for it is up to 30
    // calibration wait units, then (logged) until it has ended, as the
    // thread works on this object. No-op without a thread.
    void EndCalibrationThread(bool bStop);
    // MediaCheck for a paper control (the status byte is not used).
    DWORD MediaCheckForControl();

    // The device file and the command layer bound to it (SetDevice at open).
    CUSBDevice m_ScannerDevice;
    CEngineInterface m_EngineScanner;
    HANDLE m_hButtonThreadEvent = nullptr;
    std::u16string m_strOldDriverEventPrefix;
    bool m_bReconnect = true;
    // A session event closed the device handle; the next device request
    // reopens it.
    std::atomic<bool> m_bClosedBySessionEvent{false};
    DWORD m_dwBatchPageCounter = 1;
    DWORD m_dwPageNumber = 1;
    DWORD m_dwThreadWait = 1000;
    DWORD m_dwShortTimeout = 500;
    DWORD m_dwFlashTimeout = 120000;
    DWORD m_dwLongTimeout = 10000;
    DWORD m_dwReservationTimeout = 500;
    DWORD m_dwReadTimeout = 5000;
    DWORD m_dwWindowFormat = 0;
    bool m_bSecondGeneration = false;
    DWORD m_dwLineAlignment[4] = {1, 1, 8, 8};
    DWORD m_dwSetDeviceProbeTimeout = 0;
    bool m_bTrailingBackground = false;
    DWORD m_dwTrailingBackgroundTolerance = 0;
    WORD m_wTrayHeight = 0;
    const WCHAR* m_pLCDText = nullptr;
    WORD m_wLCDLine = 0;
    HANDLE m_hOldDriverEvent = nullptr;
    // This object took the old-driver event and owes it back.
    bool m_bOldDriverEventHeld = false;
    HANDLE m_hCalibrationStartEvent = nullptr;
    // Calibration state; the thread writes what the caller polls.
    HANDLE m_hCalibrationStopEvent = nullptr;
    HANDLE m_hCalibrationThread = nullptr;
    std::atomic<DWORD> m_dwMaintenanceState{0};
    std::atomic<BYTE> m_byCalibrationProgress{0};
    std::atomic<DWORD> m_dwCalibrationError{0};
    std::atomic<bool> m_bCalibrated{false};
    std::atomic<bool> m_bCalibrationDone{false};
    // The settings object (the model's class in CScannerLLD).
    std::unique_ptr<CScannerSettings_Engine> m_pSettings;
    // Read and preparation state the session resets and the read state
    // machine keeps.
    DWORD m_dwDoubleFeedRestartCode = 0;
    bool m_bUnit1Reserved = false;
    bool m_bUnit2Reserved = false;
    bool m_bDFDResetPending = false;
    // The DFD panel's state as the engine last reported it (0 none), kept
    // until a matching DFD button is polled.
    BYTE m_byDFDButtonState = 0;
    bool m_bImprinterStarted = false;
    // The engine's imprinter was started and not stopped since. The started
    // flag above alternates with the windows of a batch; this one follows
    // what was sent, so the batch end stops an imprinter left running.
    bool m_bImprinterRunning = false;
    DWORD m_dwPreviousResolution = 0;
    BYTE m_byPreviousComposition = 0xFF;
    BYTE m_byPreviousCapability = 0xFF;
    // Imprinter ink level, read at open when the engine has an imprinter.
    std::array<BYTE, 2> m_ImprinterInkLevel{};
    BackgroundState m_Background;
    // The image read state machine Read hands its calls to, with the
    // batch's read state (driver/scan/image_read_machine.h). It works on
    // this object's session, engine and settings.
    std::unique_ptr<ImageReadMachine> m_pImageRead;

private:
    // The handlers of the control-code table (pyr_engine_lld.cpp).
    struct ControlHandlers;
    // The read state machine runs the object's read with its session state.
    friend class ImageReadMachine;

    DWORD PrepareScanSteps(BYTE bMediaCheck);
    void PrepareWindowAndTables(SetWindowData& block, bool firstPage, bool resumption, bool& sendTables);
    void ApplyDuplexTransferMode(const std::array<BYTE, kDuplexTransferModeLength>& reply);
    void StopImprinterAfterRelease();
    // Starts the imprinter (new command set) and marks it started when it is
    // not marked; a call that finds it marked only clears the mark.
    void ToggleImprinterStart(CEngineInterface& engine);
};
