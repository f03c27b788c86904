#pragma once

// The TWAIN wrapper: turns the launcher's scan-information record into the
// data source's capabilities, starts and stops the source, and maps every
// TWAIN outcome to the launcher's status codes. It owns one TWAIN session.
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/ak_scan_types.h"
#include "launcher/twain_session.h"
#include "support/logging/log_client.h"

// The data source's own capabilities and messages the wrapper uses.
namespace source_caps {
constexpr TW_UINT16 kPaperSources = 0x8021;  // TWTY_STR255 texts
constexpr TW_UINT16 kMirror = 0x8035;
constexpr TW_UINT16 kEdgeCleanup = 0x8036;
constexpr TW_UINT16 kLongDocument = 0x8046;
constexpr TW_UINT16 kBackSideFlipped = 0x8050;
constexpr TW_UINT16 kEndorser = 0x8062;
constexpr TW_UINT16 kPageSize = 0x8065;
constexpr TW_UINT16 kVrsMode = 0x8067;
constexpr TW_UINT16 kJpegEnabled = 0x806C;
constexpr TW_UINT16 kFlipBackSide = 0x807B;
constexpr TW_UINT16 kLongDocumentSplit = 0x8087;
constexpr TW_UINT16 kVrsEnabled = 0x808B;
constexpr TW_UINT16 kLauncherSession = 0x809D;
constexpr TW_UINT16 kScanDirectionMessage = 0x8002;
constexpr TW_UINT16 kRawFormatMessage = 0x8003;
constexpr TW_UINT16 kDemoireMessage = 0x8004;
constexpr TW_UINT16 kDocumentSkew = 0x8000;
constexpr TW_UINT16 kShipLock = 0x8001;
constexpr TW_UINT16 kBlankPage = 0x8002;
}  // namespace source_caps

// The markers the launcher puts in Value to ask for custom source data
// (the duplex marker also for the duplex choice) in a DSDATA scan.
constexpr LONG kCustomDataMarker = 0x43555354;        // "CUST"
constexpr LONG kCustomDataDuplexMarker = 0x43555344;  // "CUSD"

// A line's byte count rounded up to whole 32-bit words.
inline LONG RoundUpTo4(LONG value) { return (value + 3) / 4 * 4; }

inline bool IsFailureWith(TwainResult result, TW_UINT16 condition)
{
    return ReturnCodeOf(result) == TWRC_FAILURE && ConditionOf(result) == condition;
}

class CTWAINwrap {
public:
    J82_LOG_CLIENT_METHODS(u"CTWAINwrap Interface")

    CTWAINwrap();
    virtual ~CTWAINwrap();
    CTWAINwrap(const CTWAINwrap&) = delete;
    CTWAINwrap& operator=(const CTWAINwrap&) = delete;

    virtual _AKSTATUS Initialize(_AKSCANINFO* pinfo, const WCHAR* dataSourcePath);
    virtual _AKSTATUS Uninitialize();
    virtual _AKSTATUS GetADFStatus();
    virtual _AKSTATUS Config(_AKSCANINFO* pinfo);
    virtual _AKSTATUS ConfigDSData(_AKSCANINFO* pinfo);
    // The page transfer: Start enables the source and waits for its first
    // page (or starts the next pending one) and fills the page's geometry;
    // Read moves one memory transfer into the caller's buffer and answers
    // its byte count; Finish ends the page's transfer and tells in Value
    // whether the feeder is empty; Cancel ends everything pending.
    virtual _AKSTATUS Start(_AKSCANINFO* pinfo);
    virtual ULONG Read(_AKSCANINFO* pinfo, BYTE* buffer, ULONG size, _AKSTATUS* status, bool* pageEnded);
    virtual _AKSTATUS Finish(_AKSCANINFO* pinfo);
    virtual _AKSTATUS Cancel();
    virtual bool BuildToneTable(int index, const _AKSCANINFO* pinfo, BYTE* buffer, size_t length);
    virtual _AKSTATUS MapTwainResult(TwainResult result);

    TW_UINT32 SessionId() const { return m_sessionId; }
    CTWAINSession* Session() const { return m_session; }

protected:
    ULONG m_bytesTransferred = 0;
    ULONG m_bytesExpected = 0;
    bool m_transferStarted = false;
    bool m_feederExhausted = false;
    bool m_morePages = false;
    TW_UINT32 m_sessionId = 0;
    _AKSTATUS m_lastTransferStatus = AKHARDWARE_STATUS_OK;
    // The source's page size, supported sizes and orientation, read for the
    // page information at the start and the end of a page.
    std::int64_t m_pageSize = 0;
    std::int64_t m_supportedSizes = 0;
    std::int64_t m_orientation = 0;
    // The buffer limits the source announced for its memory transfers (0:
    // no minimum, no maximum when it announced none).
    ULONG m_minBufSize = 0;
    ULONG m_maxBufSize = 0;
    // The page's row length as the source sends it (BytesPerRow of its last
    // transfer; 0 before its first), the rows received that the caller's
    // buffer could not hold after repacking (in the launcher's layout, for
    // the next Read), and whether the source has ended the page.
    ULONG m_sourceRowBytes = 0;
    std::vector<BYTE> m_carriedRows;
    bool m_sourceDone = false;

private:
    _AKSTATUS WaitForSource();
    // The Length of a transfer into a buffer of size bytes: whole rows of
    // rowBytes within the source's limits; false when the buffer is below
    // the source's minimum.
    bool TransferLength(ULONG size, ULONG rowBytes, ULONG* length) const;
    // One memory transfer of an uncompressed page, its rows in the
    // launcher's layout; and the rows carried from the last one.
    ULONG ReadRows(_AKSCANINFO* pinfo, BYTE* buffer, ULONG size, _AKSTATUS* outcome, bool* ended);
    ULONG DeliverCarriedRows(_AKSCANINFO* pinfo, BYTE* buffer, ULONG size, bool* ended);
    // The page is over for the launcher: the next Read answers its end.
    void EndPage();
    void ReadPageCapabilities();
    void ReadPageInformation(_AKSCANINFO* pinfo);
    // Duplex from the source's current CAP_DUPLEXENABLED (FAIL when the
    // source threw).
    _AKSTATUS ReadDuplexState(_AKSCANINFO* pinfo);
    _AKSTATUS CloseSessionAndFail(_AKSTATUS status);
    _AKSTATUS ConfigPaperSource(_AKSCANINFO* pinfo);
    _AKSTATUS ConfigCompressionPerMode(_AKSCANINFO* pinfo);
    _AKSTATUS ConfigGeometry(_AKSCANINFO* pinfo);
    _AKSTATUS SendResponseCurves(const _AKSCANINFO* pinfo, TW_UINT16 pixelType, LONG intensity, LONG contrast);

    CTWAINSession* m_session = nullptr;  // the session of m_sessionId, owned
};

// The wrapper of this scanner's adapter: a fixed tone curve.
class CTWAINwrapOver : public CTWAINwrap {
public:
    bool BuildToneTable(int index, const _AKSCANINFO* pinfo, BYTE* buffer, size_t length) override;
};

// The extra tone shaping of scans through the source's VRS, applied to a
// 256-entry table when HKLM's TuneGammaForVRS switch is on.
void TuneGammaForVRS(BYTE* table, LONG intensity, LONG contrast);
bool TuneGammaForVRSEnabled();
// The shaping itself, whatever the switch says.
void ApplyVrsToneShaping(BYTE* table, LONG intensity, LONG contrast);

// The options text of a scan (keys "Name=" followed by a decimal number).
struct ScanOptions {
    bool autoColorDetect = false;
    bool bdrGiven = false;
    int bdr = 0;
    bool colorDropoutGiven = false;
    int colorDropout = 0;
    bool despeckle = false;
    bool autoCrop = false;
    bool autoDeskew = false;
    bool blankPageRemoval = false;
    bool edgeCleanup = false;
    int rotation = 0;  // 0 none, 1 90°, 2 180°, 3 270°, 4 automatic
    bool flipKnown = false;
    bool flipBackSide = false;
    bool textEmpty = true;
};
ScanOptions ParseScanOptions(const char* text, LONG autoBack);
