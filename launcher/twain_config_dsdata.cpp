// ConfigDSData: a scan with the data source's own settings, which are read
// back into the launcher's record.
#include <string>
#include <tuple>
#include <vector>

#include "launcher/twain_wrap.h"

namespace {

// True only when the source answered with a boolean; otherwise value keeps what the caller put in
// it. The result is handed out separately because callers must tell kTwainBummer, which ends the
// scan, from a capability that is merely absent or of another type, which they tolerate.
bool ReadBool(CTWAINSession& session, TW_UINT16 cap, TwainResult& result, bool& value)
{
    TW_UINT16 type = 0;
    CTwainNumber number;
    result = session.GetCapability(cap, &type, &number);
    if (result != 0 || type != TWTY_BOOL) return false;
    value = number.Raw() != 0;
    return true;
}

bool IsFeeder(const _AKSCANINFO* pinfo)
{
    return pinfo->ScanHardware == AKSCANHRDW_ADF || pinfo->ScanHardware == AKSCANHRDW_SHEETFED;
}

}  // namespace

// Makes Duplex in the record match the source. Without a feeder it is 0; when the capability can't
// be read, the record's value stays.
_AKSTATUS CTWAINwrap::ReadDuplexState(_AKSCANINFO* pinfo)
{
    if (!IsFeeder(pinfo)) {
        pinfo->Duplex = 0;
    } else if (pinfo->ADF > 1 || pinfo->Sheetfed > 1) {
        TwainResult result = 0;
        bool duplex = false;
        if (ReadBool(*m_session, CAP_DUPLEXENABLED, result, duplex)) pinfo->Duplex = duplex ? 1 : 0;
        else if (result == kTwainBummer) return AKHARDWARE_STATUS_FAIL;
    }
    return AKHARDWARE_STATUS_OK;
}

// Sets what the transfer needs, then reads the rest back. The order matters: the paper source
// decides ScanHardware, on which the duplex and double-feed steps depend, and the geometry is read
// last, when the source's settings are final.
_AKSTATUS CTWAINwrap::ConfigDSData(_AKSCANINFO* pinfo)
{
    if (pinfo == nullptr || m_session == nullptr) return AKHARDWARE_STATUS_FAIL;
    CTWAINSession& session = *m_session;

    // Custom source data.
    pinfo->Endorser = 0;
    // Tested before Value is cleared below, since the duplex step still needs to know which marker
    // came.
    const bool duplexMarker = pinfo->Value == kCustomDataDuplexMarker;
    if (pinfo->Value == kCustomDataMarker || duplexMarker) {
        pinfo->Value = 0;
        // With a marker present, Negative holds the byte count of the custom data and Mirror its
        // address. If either is zero, the source keeps its present settings.
        if (pinfo->Negative != 0 && pinfo->Mirror != 0) {
            const TwainResult result =
                session.SetCustomDSData(static_cast<TW_UINT32>(pinfo->Negative), PointerFromField<void>(pinfo->Mirror));
            if (result != 0) return MapTwainResult(result);
        }
    }

    // The same transfer basics as in Config: no indicators, memory transfer, any number of images.
    // Each one must succeed.
    for (const auto& [cap, type, value] : {std::tuple{CAP_INDICATORS, TWTY_BOOL, 0},
                                           std::tuple{ICAP_XFERMECH, TWTY_UINT16, static_cast<int>(TWSX_MEMORY)},
                                           std::tuple{CAP_XFERCOUNT, TWTY_INT16, -1}}) {
        const TwainResult result = session.SetCapability(cap, type, CTwainNumber(value));
        if (result != 0) return MapTwainResult(result);
    }

    // Paper source.
    const _AKSTATUS paper = ConfigPaperSource(pinfo);
    if (paper != AKHARDWARE_STATUS_OK) return paper;

    // Duplex.
    if (duplexMarker && IsFeeder(pinfo)) {
        TwainResult result = 0;
        bool duplex = false;
        if (ReadBool(session, CAP_DUPLEXENABLED, result, duplex)) {
            if (duplex != (pinfo->Duplex != 0)) {
                result = session.SetCapability(CAP_DUPLEXENABLED, TWTY_BOOL, CTwainNumber(pinfo->Duplex != 0));
                if (result == kTwainBummer) return AKHARDWARE_STATUS_FAIL;
            }
        } else if (result == kTwainBummer) {
            return AKHARDWARE_STATUS_FAIL;
        }
    }
    if (ReadDuplexState(pinfo) != AKHARDWARE_STATUS_OK) return AKHARDWARE_STATUS_FAIL;

    // Double-feed detection.
    pinfo->AutoBack &= ~0x300;
    // The detection bits and the response start cleared, so a setting from an earlier scan can't
    // survive when the source reports none.
    pinfo->ScanDirection = 0;
    if (pinfo->ScanHardware == AKSCANHRDW_ADF) {
        TW_UINT16 type = 0;
        CTwainNumber value;
        TwainResult result = session.GetCapability(CAP_DOUBLEFEEDDETECTION, &type, &value);
        if (result == kTwainBummer) return AKHARDWARE_STATUS_FAIL;
        if (result == 0 && value.ToLong() == TWDF_ULTRASONIC) pinfo->AutoBack |= 0x100;
        result = session.GetCapability(CAP_DOUBLEFEEDDETECTIONRESPONSE, &type, &value);
        if (result == kTwainBummer) return AKHARDWARE_STATUS_FAIL;
        if (result == 0 && value.ToLong() == 1) pinfo->ScanDirection = 1;
    }

    // Compression per colour mode.
    const _AKSTATUS compression = ConfigCompressionPerMode(pinfo);
    if (compression != AKHARDWARE_STATUS_OK) return compression;

    // ConfigCompressionPerMode has put the former selection back by now, so the geometry describes
    // the selected mode and not the last one visited.
    return ConfigGeometry(pinfo);
}

// Finds out whether the paper comes from the feeder or the flatbed and stores it in ScanHardware.
// AKHARDWARE_STATUS_ADF_EMPTY is returned only when the feeder reports no paper, automatic feeding
// isn't known to be off and the flatbed can't step in.
_AKSTATUS CTWAINwrap::ConfigPaperSource(_AKSCANINFO* pinfo)
{
    if (pinfo->ADF == 0 && pinfo->Sheetfed == 0) return AKHARDWARE_STATUS_OK;
    CTWAINSession& session = *m_session;
    TwainResult result = 0;
    bool sensing = false;
    if (pinfo->Flatbed != 0) {
        bool value = false;
        if (ReadBool(session, CAP_AUTOMATICSENSEMEDIUM, result, value)) sensing = value;
        else if (result == kTwainBummer) return AKHARDWARE_STATUS_FAIL;
    }
    if (sensing) {
        // A sensing source falls back to the flatbed by itself, so the feeder can be enabled
        // without asking whether it was.
        if (session.SetCapability(CAP_FEEDERENABLED, TWTY_BOOL, CTwainNumber(1)) == kTwainBummer)
            return AKHARDWARE_STATUS_FAIL;
    } else {
        bool enabled = false;
        // With the feeder off or unreadable there is nothing more to check, and ScanHardware stays
        // as the launcher set it.
        if (!ReadBool(session, CAP_FEEDERENABLED, result, enabled) || !enabled)
            return result == kTwainBummer ? AKHARDWARE_STATUS_FAIL : AKHARDWARE_STATUS_OK;
    }

    // A source whose current paper source is the flatbed gets a feeder one.
    TW_UINT16 type = 0;
    std::string current;
    result = session.GetStringCurrent(source_caps::kPaperSources, &type, &current);
    if (result == kTwainBummer) return AKHARDWARE_STATUS_FAIL;
    if (result == 0 && current.find("Flatbed") != std::string::npos) {
        std::vector<std::string> texts;
        TW_UINT32 index = 0;
        result = session.GetStringValues(source_caps::kPaperSources, &type, &texts, &index);
        if (result == kTwainBummer) return AKHARDWARE_STATUS_FAIL;
        // Selects one entry after another, because the camera state is read for the current
        // selection. The first entry with its camera enabled ends the search; if there is none,
        // the last one accepted stays selected.
        for (const std::string& text : texts) {
            if (text.find("Flatbed") != std::string::npos) continue;
            if (session.SetStringCapability(source_caps::kPaperSources, TWTY_STR255, text) == kTwainBummer)
                return AKHARDWARE_STATUS_FAIL;
            bool camera = false;
            if (ReadBool(session, CAP_CAMERAENABLED, result, camera) && camera) break;
            if (result == kTwainBummer) return AKHARDWARE_STATUS_FAIL;
        }
    }

    bool loaded = false;
    // A source that can't tell whether paper is loaded is not reported as empty.
    if (!ReadBool(session, CAP_FEEDERLOADED, result, loaded))
        return result == kTwainBummer ? AKHARDWARE_STATUS_FAIL : AKHARDWARE_STATUS_OK;
    if (loaded) {
        pinfo->ScanHardware = pinfo->Sheetfed != 0 ? AKSCANHRDW_SHEETFED : AKSCANHRDW_ADF;
        return AKHARDWARE_STATUS_OK;
    }
    // Feeding counts as automatic unless the source says otherwise, so an unreadable capability
    // leads on to the flatbed and empty checks.
    bool autoFeed = true;
    const bool autoFeedRead = ReadBool(session, CAP_AUTOFEED, result, autoFeed);
    if (!autoFeedRead && result == kTwainBummer) return AKHARDWARE_STATUS_FAIL;
    // With automatic feeding off, an empty feeder is no error: the paper may be inserted later.
    // The endorser is read only in this state, matching the way Config sets it.
    if (autoFeedRead && !autoFeed) {
        CTwainNumber endorser;
        result = session.GetCapability(source_caps::kEndorser, &type, &endorser);
        if (result == kTwainBummer) return AKHARDWARE_STATUS_FAIL;
        if (result == 0 && type == TWTY_UINT16) pinfo->Endorser = endorser.ToLong();
        return AKHARDWARE_STATUS_OK;
    }
    if (pinfo->Flatbed != 0 && sensing) {
        pinfo->ScanHardware = AKSCANHRDW_FLATBED;
        return AKHARDWARE_STATUS_OK;
    }
    return AKHARDWARE_STATUS_ADF_EMPTY;
}

// Compression is set for each paper source entry on its own, so the loop selects every entry not
// named "Mono" in turn and afterwards restores the selection found at the start.
_AKSTATUS CTWAINwrap::ConfigCompressionPerMode(_AKSCANINFO* pinfo)
{
    CTWAINSession& session = *m_session;
    const ULONG compression = static_cast<ULONG>(pinfo->Compression);
    // The same reading of the compression word as in Config.
    const bool jpegLow = (compression & 0xFFFF) == 1;
    const bool jpegWanted = jpegLow || (compression & 0x4) != 0;
    TW_UINT16 type = 0;
    std::string selected;
    TwainResult result = session.GetStringCurrent(source_caps::kPaperSources, &type, &selected);
    if (result == kTwainBummer) return AKHARDWARE_STATUS_FAIL;
    bool anyColourMode = false;
    if (result == 0 && type == TWTY_STR255) {
        std::vector<std::string> texts;
        TW_UINT32 index = 0;
        result = session.GetStringValues(source_caps::kPaperSources, &type, &texts, &index);
        if (result == kTwainBummer) return AKHARDWARE_STATUS_FAIL;
        for (const std::string& text : texts) {
            if (text.find("Mono") != std::string::npos) continue;
            anyColourMode = true;
            result = session.SetStringCapability(source_caps::kPaperSources, TWTY_STR255, text);
            // Each step runs only if the one before it succeeded, so the check at the end of the
            // loop sees the first failure.
            if (result == 0)
                result =
                    session.SetCapability(ICAP_COMPRESSION, TWTY_UINT16, CTwainNumber(jpegLow ? TWCP_JPEG : TWCP_NONE));
            if (result == 0 && jpegWanted) {
                result = session.SetCapability(source_caps::kJpegEnabled, TWTY_BOOL, CTwainNumber(1));
                // Missing JPEG support is not an error, so the result is cleared before that
                // check.
                if (IsFailureWith(result, TWCC_CAPUNSUPPORTED) || IsFailureWith(result, TWCC_CAPSEQERROR)) result = 0;
            }
            if (result != 0) return result == kTwainBummer ? AKHARDWARE_STATUS_FAIL : MapTwainResult(result);
        }
        if (anyColourMode) {
            result = session.SetStringCapability(source_caps::kPaperSources, TWTY_STR255, selected);
            if (result == kTwainBummer) return AKHARDWARE_STATUS_FAIL;
        }
    }
    // Without a colour mode the JPEG transfer mode makes no sense, so bit 0 is cleared: 0x00500001
    // becomes 0x00500000, with quality and other bits kept. An unreadable list ends here too.
    if (!anyColourMode) pinfo->Compression = static_cast<LONG>(compression & ~1u);
    return AKHARDWARE_STATUS_OK;
}

// Fills the record's resolution, window, pixel format and row length from the source. Each step
// uses fields set by the ones before it, so their order must stay.
_AKSTATUS CTWAINwrap::ConfigGeometry(_AKSCANINFO* pinfo)
{
    CTWAINSession& session = *m_session;
    TW_UINT16 type = 0;
    CTwainNumber value;
    TwainResult result = session.GetCapability(ICAP_XRESOLUTION, &type, &value);
    if (result == kTwainBummer) return AKHARDWARE_STATUS_FAIL;
    // Must come before the frame is converted, as the lambda below reads Xresolution from the
    // record when it is called.
    if (result == 0 && type == TWTY_FIX32) pinfo->Xresolution = pinfo->Yresolution = value.ToLong();

    TwainFrameInches frame{};
    result = session.GetImageLayout(&frame, nullptr, nullptr, nullptr);
    if (result == kTwainBummer) return AKHARDWARE_STATUS_FAIL;
    // A failed read must not leave a partly filled frame to be converted.
    if (result != 0) frame = TwainFrameInches{};
    auto pixels = [pinfo](const CTwainNumber& inches) {
        // Whole pixels with the fraction dropped: 8.5 inches at 300 per inch are 2550.
        return static_cast<LONG>((inches * CTwainNumber(pinfo->Xresolution)).Raw() >> 16);
    };
    pinfo->Window.xPos = pixels(frame.left);
    pinfo->Window.yPos = pixels(frame.top);
    // The extents hold the right and bottom edges, not the size; width and line count are the
    // differences taken below.
    pinfo->Window.xExtent = pixels(frame.right);
    pinfo->Window.yExtent = pixels(frame.bottom);
    pinfo->WidthPixels = pinfo->Window.xExtent - pinfo->Window.xPos;
    pinfo->Lines = pinfo->Window.yExtent - pinfo->Window.yPos;

    result = session.GetCapability(ICAP_PIXELTYPE, &type, &value);
    if (result == kTwainBummer) return AKHARDWARE_STATUS_FAIL;
    // Grey gives 8 bits, RGB 24 and other types 1; if the type can't be read, PixelBits stays as
    // it was.
    if (result == 0 && type == TWTY_UINT16)
        pinfo->PixelBits = value.ToLong() == TWPT_GRAY ? 8 : (value.ToLong() == TWPT_RGB ? 24 : 1);
    // Bits are rounded up to bytes, then to whole 32-bit words: 2550 pixels of 24 bits take 7650
    // bytes, padded to 7652.
    pinfo->WidthBytes = RoundUpTo4((pinfo->PixelBits * pinfo->WidthPixels + 7) / 8);

    result = session.GetCapability(source_caps::kBackSideFlipped, &type, &value);
    if (result == kTwainBummer) return AKHARDWARE_STATUS_FAIL;
    if (result == 0 && type == TWTY_UINT16 && (value.ToLong() == 1 || value.ToLong() == 3)) pinfo->AutoBack |= 0x4000;
    return AKHARDWARE_STATUS_OK;
}
