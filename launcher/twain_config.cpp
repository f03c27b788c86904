// Config: the launcher's scan settings become the data source's
// capabilities.
#include <algorithm>

#include "launcher/twain_wrap.h"

namespace {

// A brightness or contrast moved from the source's current value toward
// the launcher's percentage (50 keeps it).
LONG AdjustTowards(LONG current, LONG percent)
{
    // Maps 0..100 percent to -1000..1000: 50 gives 0, 75 gives 500, 25 gives -500.
    const LONG a = percent * 20 - 1000;
    if (current == 0) return a;
    // The result covers a share of the distance left to the limit, so it stays within -1000..1000
    // when current and percent are in range. With current 200, 75 percent gives 200 + 800 * 500 /
    // 1000 = 600, and 25 percent gives 200 - 1200 * 500 / 1000 = -400.
    if (a > 0) return current + (1000 - current) * a / 1000;
    if (a < 0) return current + (current + 1000) * a / 1000;
    return current;
}

// Several settings share a reduction: 3 and 4 both give a halftone, and Config tells them apart by
// the pattern name it sends afterwards. Values without a case, among them the 5 that Config reads
// as grey for non-colour pages, give a plain threshold.
TW_UINT16 BitDepthReductionOf(int bdr)
{
    switch (bdr) {
    case 1: return TWBR_DIFFUSION;
    case 2: return TWBR_DYNAMICTHRESHOLD;
    case 3:
    case 4: return TWBR_HALFTONE;
    default: return TWBR_THRESHOLD;
    }
}

}  // namespace

// Sends the record's settings to the source in a fixed order and adjusts the record on the way:
// Duplex, Window, WidthPixels, WidthBytes and Lines may differ afterwards, so the caller must size
// its buffers from the record after this call. A failure returns at once and leaves the
// capabilities already sent in place.
_AKSTATUS CTWAINwrap::Config(_AKSCANINFO* pinfo)
{
    if (pinfo == nullptr || m_session == nullptr) return AKHARDWARE_STATUS_FAIL;
    // The frame and the long-document test divide by the resolutions.
    if (pinfo->Xresolution <= 0 || pinfo->Yresolution <= 0) return AKHARDWARE_STATUS_FAIL;
    CTWAINSession& session = *m_session;
    // This flag changes much of what follows: the black-and-white block is skipped, brightness and
    // contrast go out neutral, and the tone is carried by response curves instead.
    const bool vrs = (static_cast<ULONG>(pinfo->SupportedDataTypes) & AKSCANMODE_USE_VRS_GAMMA) != 0;

    // Options, pixel type and filter.
    const ScanOptions options = ParseScanOptions(PointerFromField<const char>(pinfo->Value), pinfo->AutoBack);
    TW_UINT16 pixelType = TWPT_BW;
    switch (static_cast<ULONG>(pinfo->DataType)) {
    case AKSCANMODE_GREY:
    case AKSCANMODE_GREY16: pixelType = TWPT_GRAY; break;
    case AKSCANMODE_COLOR:
    case AKSCANMODE_COLOR48: pixelType = TWPT_RGB; break;
    default: pixelType = TWPT_BW; break;
    }
    // A dropout given in the option text overrides the record's ColorDropOut, even when its number
    // selects no colour. In the record red is the low byte, so 0x0000FF is red and 0xFF0000 is
    // blue; a mixed colour leaves the filter at none.
    TW_UINT16 filter = TWFT_NONE;
    if (options.colorDropoutGiven) {
        if (options.colorDropout == 1) filter = TWFT_RED;
        if (options.colorDropout == 2) filter = TWFT_GREEN;
        if (options.colorDropout == 3) filter = TWFT_BLUE;
    } else {
        if (pinfo->ColorDropOut == 0x0000FF) filter = TWFT_RED;
        if (pinfo->ColorDropOut == 0x00FF00) filter = TWFT_GREEN;
        if (pinfo->ColorDropOut == 0xFF0000) filter = TWFT_BLUE;
    }

    TwainResult result = 0;
// For settings the scan can't do without: any non-zero result ends Config with its mapped status.
// The do/while makes the macro one statement, so it also works under an if without braces.
#define J82_STOP_ON_FAILURE(CALL)                       \
    do {                                                \
        result = (CALL);                                \
        if (result != 0) return MapTwainResult(result); \
    } while (false)
// For settings a source may refuse: only kTwainBummer ends Config, any other result is dropped and
// the source keeps its own value.
#define J82_FATAL_ONLY(CALL)                                       \
    do {                                                           \
        if ((CALL) == kTwainBummer) return AKHARDWARE_STATUS_FAIL; \
    } while (false)

    J82_STOP_ON_FAILURE(session.SetCapability(CAP_INDICATORS, TWTY_BOOL, CTwainNumber(0)));
    J82_STOP_ON_FAILURE(session.SetCapability(ICAP_XFERMECH, TWTY_UINT16, CTwainNumber(TWSX_MEMORY)));
    // Medium sensing is turned off just for a device with a flatbed and no ADF, where there is
    // nothing to choose between.
    J82_FATAL_ONLY(session.SetCapability(CAP_AUTOMATICSENSEMEDIUM, TWTY_BOOL,
                                         CTwainNumber((pinfo->Flatbed != 0 && pinfo->ADF == 0) ? 0 : 1)));
    J82_FATAL_ONLY(
        session.SetCapability(CAP_FEEDERENABLED, TWTY_BOOL, CTwainNumber(pinfo->ScanHardware == AKSCANHRDW_ADF)));
    // In TWAIN a count of -1 means the application accepts as many images as the source delivers.
    J82_STOP_ON_FAILURE(session.SetCapability(CAP_XFERCOUNT, TWTY_INT16, CTwainNumber(-1)));

    // Duplex.
    if (pinfo->ScanHardware != AKSCANHRDW_ADF && pinfo->ScanHardware != AKSCANHRDW_SHEETFED) {
        // The record must not claim two sides for a scan without a feeder. A feeder whose ADF and
        // Sheetfed are both at most 1 gets no duplex capability, and Duplex stays as it came.
        pinfo->Duplex = 0;
    } else if (pinfo->ADF > 1 || pinfo->Sheetfed > 1) {
        J82_STOP_ON_FAILURE(session.SetCapability(CAP_DUPLEXENABLED, TWTY_BOOL, CTwainNumber(pinfo->Duplex != 0)));
    }

    // Black-and-white settings.
    bool dynamicThreshold = false;
    // Runs without VRS when the scan is black and white or when colour is detected automatically,
    // since detected non-colour pages may come out black and white. A plain grey or colour scan
    // skips it.
    if (!(vrs || (pixelType != TWPT_BW && !options.autoColorDetect))) {
        // Bit depth reduction, threshold and halftone belong to black-and-white images, so the
        // source is put in that pixel type first. The pixel type really wanted is set after this
        // block.
        J82_STOP_ON_FAILURE(session.SetCapability(ICAP_PIXELTYPE, TWTY_UINT16, CTwainNumber(TWPT_BW)));
        if (options.bdrGiven) {
            dynamicThreshold = options.bdr == 2;
        } else {
            TW_UINT16 type = 0;
            CTwainNumber current;
            // Without a setting of the launcher's, the source's current reduction decides. A
            // failed read counts as not dynamic and does not stop the scan.
            dynamicThreshold = session.GetCapability(ICAP_BITDEPTHREDUCTION, &type, &current) == 0 &&
                               current.ToLong() == TWBR_DYNAMICTHRESHOLD;
        }
        if (dynamicThreshold) {
            J82_FATAL_ONLY(
                session.SetCapability(ICAP_BITDEPTHREDUCTION, TWTY_UINT16, CTwainNumber(TWBR_DYNAMICTHRESHOLD)));
            TW_UINT16 type = 0;
            CTwainNumber brightness;
            CTwainNumber contrast;
            // The launcher's percentages shift the source's current values here, so both must be
            // read before either is written. Without these values there is nothing to adjust,
            // hence any failed read ends Config.
            J82_STOP_ON_FAILURE(session.GetCapability(ICAP_BRIGHTNESS, &type, &brightness));
            J82_STOP_ON_FAILURE(session.GetCapability(ICAP_CONTRAST, &type, &contrast));
            const LONG newBrightness = AdjustTowards(brightness.ToLong(), pinfo->Intensity);
            const LONG newContrast = AdjustTowards(contrast.ToLong(), pinfo->Contrast);
            J82_FATAL_ONLY(session.SetCapability(ICAP_BRIGHTNESS, TWTY_FIX32, CTwainNumber(newBrightness)));
            J82_FATAL_ONLY(session.SetCapability(ICAP_CONTRAST, TWTY_FIX32, CTwainNumber(newContrast)));
        }
        if (options.bdrGiven) {
            const TW_UINT16 reduction = BitDepthReductionOf(options.bdr);
            const TwainResult set = session.SetCapability(ICAP_BITDEPTHREDUCTION, TWTY_UINT16, CTwainNumber(reduction));
            if (set == kTwainBummer) return AKHARDWARE_STATUS_FAIL;
            // The pattern name is sent only after the source accepted the halftone reduction; it
            // would have no use with another one.
            if (set == 0 && reduction == TWBR_HALFTONE)
                J82_FATAL_ONLY(
                    session.SetStringCapability(ICAP_HALFTONES, TWTY_STR32, options.bdr == 3 ? "Bayer" : "Halftone"));
        }
        if (!options.textEmpty)
            J82_FATAL_ONLY(session.SetCapability(ICAP_NOISEFILTER, TWTY_INT32, CTwainNumber(options.despeckle)));
        J82_FATAL_ONLY(session.SetCapability(ICAP_FILTER, TWTY_UINT16, CTwainNumber(filter)));
        // Percent becomes a level of 0..255, multiplied before dividing to keep the precision: 50
        // gives 12750 / 100 = 127. A dynamic threshold leaves no fixed level to set.
        if (!dynamicThreshold)
            J82_FATAL_ONLY(
                session.SetCapability(ICAP_THRESHOLD, TWTY_FIX32, CTwainNumber(pinfo->Threshold * 255 / 100)));
    }

    // Pixel type.
    J82_STOP_ON_FAILURE(session.SetCapability(ICAP_PIXELTYPE, TWTY_UINT16,
                                              CTwainNumber(options.autoColorDetect ? TWPT_RGB : pixelType)));

    // Compression.
    const ULONG compression = static_cast<ULONG>(pinfo->Compression);
    // The low word holds the mode and the high word the JPEG quality: 0x00500001 is mode 1 at
    // quality 80. Mode 1 asks for a JPEG transfer, while bit 0x4 only enables the source's JPEG
    // capability and keeps the transfer itself uncompressed.
    const bool jpegLow = (compression & 0xFFFF) == 1;
    const bool jpegWanted = jpegLow || (compression & 0x4) != 0;
    // The shift is done on an unsigned value, so the high word can't turn negative, and the cap
    // holds it to 0..100.
    LONG quality = static_cast<LONG>(std::min<ULONG>(compression >> 16, 100));
    if (vrs && quality == 0) quality = 80;
    J82_STOP_ON_FAILURE(
        session.SetCapability(ICAP_COMPRESSION, TWTY_UINT16, CTwainNumber(jpegLow ? TWCP_JPEG : TWCP_NONE)));
    if (jpegWanted) {
        result = session.SetCapability(source_caps::kJpegEnabled, TWTY_BOOL, CTwainNumber(1));
        // A source that lacks this capability, or can't take it in its present state, still scans;
        // other failures end Config. The quality below is treated the same way.
        if (result != 0 && !IsFailureWith(result, TWCC_CAPUNSUPPORTED) && !IsFailureWith(result, TWCC_CAPSEQERROR))
            return MapTwainResult(result);
        result = session.SetCapability(ICAP_JPEGQUALITY, TWTY_INT16, CTwainNumber(quality));
        if (result != 0 && !IsFailureWith(result, TWCC_CAPUNSUPPORTED) && !IsFailureWith(result, TWCC_CAPSEQERROR))
            return MapTwainResult(result);
    }

    // X resolution, or the nearest the source offers.
    const CTwainNumber xResolution = CTwainNumber::Fixed(pinfo->Xresolution);
    result = session.SetCapability(ICAP_XRESOLUTION, TWTY_FIX32, xResolution);
    // Only a refused value starts the search; other failures fall through to the check after it.
    if (IsFailureWith(result, TWCC_BADVALUE)) {
        TW_UINT16 type = 0;
        std::vector<CTwainNumber> offered;
        J82_STOP_ON_FAILURE(session.GetAllValues(ICAP_XRESOLUTION, &type, &offered));
        // Stands as the result when no offered value is higher, so that the search downwards runs,
        // and Config fails if that finds nothing either.
        result = kTwainBadValue;
        for (const CTwainNumber& value : offered) {
            // Takes the first higher value in the order of the list. For 250 with 100, 200, 300
            // and 600 offered, 300 is tried first; if it is refused or there is none, the list is
            // walked from its end and 200 is tried.
            if (!(value > xResolution)) continue;
            result = session.SetCapability(ICAP_XRESOLUTION, TWTY_FIX32, value);
            break;
        }
        if (result != 0) {
            for (auto it = offered.rbegin(); it != offered.rend(); ++it) {
                if (!(*it < xResolution)) continue;
                result = session.SetCapability(ICAP_XRESOLUTION, TWTY_FIX32, *it);
                break;
            }
        }
    }
    if (result != 0) return MapTwainResult(result);

    // The source's VRS.
    LONG intensity = pinfo->Intensity;
    LONG contrast = pinfo->Contrast;
    if (vrs) {
        // 50 percent becomes 0 in the -1000..1000 range below, so the source applies no correction
        // of its own. The record's real percentages go into the response curves; sending them here
        // too would apply them twice.
        intensity = 50;
        contrast = 50;
        J82_FATAL_ONLY(session.SetCapability(source_caps::kVrsMode, TWTY_UINT16, CTwainNumber(2)));
        J82_FATAL_ONLY(session.SetCapability(source_caps::kVrsEnabled, TWTY_BOOL, CTwainNumber(1)));
    }

    // Long documents.
    {
        // The page length in inches: 6000 lines at 300 per inch are 20. The capabilities below are
        // touched only when that exceeds the source's physical height.
        const CTwainNumber length = CTwainNumber(pinfo->Window.yExtent) / CTwainNumber(pinfo->Yresolution);
        TW_UINT16 type = 0;
        CTwainNumber physical;
        J82_STOP_ON_FAILURE(session.GetCapability(ICAP_PHYSICALHEIGHT, &type, &physical));
        if (length > physical) {
            J82_FATAL_ONLY(session.SetCapability(source_caps::kLongDocument, TWTY_BOOL, CTwainNumber(1)));
            J82_FATAL_ONLY(session.SetCapability(source_caps::kLongDocumentSplit, TWTY_BOOL, CTwainNumber(0)));
        }
    }

    // Line width and the source's minimum size.
    pinfo->WidthBytes = RoundUpTo4(pinfo->WidthBytes);
    {
        TW_UINT16 type = 0;
        CTwainNumber minimum;
        if (session.GetCapability(ICAP_MINIMUMWIDTH, &type, &minimum) == 0) {
            // Raw is a 16.16 fixed-point number, so the shift leaves whole pixels and drops the
            // fraction: 2.5 inches at 300 per inch are 750.
            const LONG pixels = static_cast<LONG>((minimum * CTwainNumber(pinfo->Xresolution)).Raw() >> 16);
            // The window grows to the right with its left edge kept. Pixel width, extent and row
            // bytes must change together: 750 one-bit pixels need 94 bytes, rounded up to 96.
            if (pinfo->Window.xExtent - pinfo->Window.xPos < pixels) {
                pinfo->WidthPixels = pixels;
                pinfo->Window.xExtent = pinfo->Window.xPos + pixels;
                pinfo->WidthBytes = RoundUpTo4((pixels * pinfo->PixelBits + 7) / 8);
            }
        }
        if (session.GetCapability(ICAP_MINIMUMHEIGHT, &type, &minimum) == 0) {
            const LONG lines = static_cast<LONG>((minimum * CTwainNumber(pinfo->Yresolution)).Raw() >> 16);
            // The same for the height, where the row bytes are not affected.
            if (pinfo->Window.yExtent - pinfo->Window.yPos < lines) {
                pinfo->Lines = lines;
                pinfo->Window.yExtent = pinfo->Window.yPos + lines;
            }
        }
    }

    // The image layout, origin-based, in inches.
    {
        // The size is taken before the window is reset, as the subtraction needs the old position.
        // From here on the record's window starts at 0, 0 and its extents equal width and height.
        const LONG width = pinfo->Window.xExtent - pinfo->Window.xPos;
        const LONG height = pinfo->Window.yExtent - pinfo->Window.yPos;
        pinfo->Window = {0, 0, width, height};
        TwainFrameInches frame;
        frame.left = CTwainNumber(0, true);
        frame.top = CTwainNumber(0, true);
        // 2550 pixels at 300 per inch give 8.5 inches. The check on entry keeps both divisors
        // above zero.
        frame.right = CTwainNumber(width) / CTwainNumber(pinfo->Xresolution);
        frame.bottom = CTwainNumber(height) / CTwainNumber(pinfo->Yresolution);
        J82_FATAL_ONLY(session.SetImageLayout(frame, 1, 1, 1));
    }

    J82_FATAL_ONLY(session.SetCapability(source_caps::kMirror, TWTY_BOOL, CTwainNumber(pinfo->Mirror != 0)));
    // Either of the two bits turns on ultrasonic detection; ConfigDSData reports the same state
    // back through bit 0x100.
    if ((pinfo->AutoBack & 0x300) != 0) {
        J82_FATAL_ONLY(session.SetCapability(CAP_DOUBLEFEEDDETECTION, TWTY_UINT16, CTwainNumber(TWDF_ULTRASONIC)));
        J82_FATAL_ONLY(session.SetCapability(CAP_DOUBLEFEEDDETECTIONRESPONSE, TWTY_UINT16,
                                             CTwainNumber(pinfo->ScanDirection != 0)));
    } else {
        J82_FATAL_ONLY(session.SetCapability(CAP_DOUBLEFEEDDETECTION, TWTY_UINT16, TWON_ARRAY, true, CTwainNumber(0)));
    }
    if (pinfo->Endorser != 0) {
        // Automatic feeding goes off before the endorser value is sent. ConfigPaperSource relies
        // on the same pairing and reads the endorser only when feeding is off.
        J82_FATAL_ONLY(session.SetCapability(CAP_AUTOFEED, TWTY_BOOL, CTwainNumber(0)));
        J82_FATAL_ONLY(session.SetCapability(source_caps::kEndorser, TWTY_UINT16, CTwainNumber(pinfo->Endorser)));
    }
    J82_FATAL_ONLY(session.SetCapability(ICAP_AUTOMATICBORDERDETECTION, TWTY_BOOL, CTwainNumber(options.autoCrop)));
    // A VRS scan detects the length even when cropping is off.
    J82_FATAL_ONLY(
        session.SetCapability(ICAP_AUTOMATICLENGTHDETECTION, TWTY_BOOL, CTwainNumber(vrs ? true : options.autoCrop)));
    J82_FATAL_ONLY(session.SetCapability(ICAP_AUTOMATICDESKEW, TWTY_BOOL, CTwainNumber(options.autoDeskew)));
    J82_FATAL_ONLY(session.SetCapability(ICAP_AUTOMATICCOLORENABLED, TWTY_BOOL, CTwainNumber(options.autoColorDetect)));
    if (options.autoColorDetect)
        J82_FATAL_ONLY(session.SetCapability(ICAP_AUTOMATICCOLORNONCOLORPIXELTYPE, TWTY_UINT16,
                                             CTwainNumber(options.bdrGiven && options.bdr == 5 ? TWPT_GRAY : TWPT_BW)));
    J82_FATAL_ONLY(session.SetCapability(ICAP_AUTODISCARDBLANKPAGES, TWTY_INT32,
                                         CTwainNumber(options.blankPageRemoval ? TWBP_AUTO : TWBP_DISABLE)));
    J82_FATAL_ONLY(session.SetCapability(source_caps::kEdgeCleanup, TWTY_INT32, CTwainNumber(options.edgeCleanup)));
    // The filter went out before only within the black-and-white block; here it is set for every
    // scan, with the final pixel type in force.
    J82_FATAL_ONLY(session.SetCapability(ICAP_FILTER, TWTY_UINT16, CTwainNumber(filter)));
    // Rotation 4 means automatic; other values count quarter turns, so 3 becomes 270 degrees.
    const bool autoRotate = options.rotation == 4;
    if (autoRotate) J82_FATAL_ONLY(session.SetCapability(ICAP_AUTOMATICROTATE, TWTY_BOOL, CTwainNumber(1)));
    else J82_FATAL_ONLY(session.SetCapability(ICAP_ROTATION, TWTY_FIX32, CTwainNumber(options.rotation * 90)));
    if (!autoRotate && options.flipKnown)
        J82_FATAL_ONLY(
            session.SetCapability(source_caps::kFlipBackSide, TWTY_BOOL, CTwainNumber(options.flipBackSide)));

    // Brightness and contrast.
    if (!(dynamicThreshold && pixelType == TWPT_BW && !options.autoColorDetect)) {
        J82_FATAL_ONLY(session.SetCapability(ICAP_BRIGHTNESS, TWTY_FIX32, CTwainNumber(intensity * 20 - 1000)));
        J82_FATAL_ONLY(session.SetCapability(ICAP_CONTRAST, TWTY_FIX32, CTwainNumber(contrast * 20 - 1000)));
    }

    // Overscan and the response curves of a VRS scan.
    if (vrs) {
        J82_FATAL_ONLY(
            session.SetCapability(ICAP_OVERSCAN, TWTY_UINT16, CTwainNumber((pinfo->AutoBack & 0x800) != 0 ? 1 : 0)));
        // Passes the record's own percentages, not the neutral 50s set above.
        const _AKSTATUS curves = SendResponseCurves(pinfo, pixelType, pinfo->Intensity, pinfo->Contrast);
        if (curves != AKHARDWARE_STATUS_OK) return curves;
    }

    // Sent again as the last step, after settings that may have changed the source's choice of
    // feeder.
    if (session.SetCapability(CAP_FEEDERENABLED, TWTY_BOOL, CTwainNumber(pinfo->ScanHardware == AKSCANHRDW_ADF)) ==
        kTwainBummer)
        return AKHARDWARE_STATUS_FAIL;
    return AKHARDWARE_STATUS_OK;
#undef J82_STOP_ON_FAILURE
#undef J82_FATAL_ONLY
}

// Builds the tone tables for the pixel type and sends them as one response. A black-and-white scan
// has no curves and returns OK.
_AKSTATUS CTWAINwrap::SendResponseCurves(const _AKSCANINFO* pinfo, TW_UINT16 pixelType, LONG intensity, LONG contrast)
{
    // Table 0 serves grey, tables 1 to 3 the three colour channels.
    BYTE tables[4][256] = {};
    if (pixelType == TWPT_GRAY) {
        BuildToneTable(0, pinfo, tables[0], sizeof tables[0]);
        // Tuning works on the finished table, so it must follow BuildToneTable.
        TuneGammaForVRS(tables[0], intensity, contrast);
        TW_GRAYRESPONSE response{};
        for (int i = 0; i < 256; ++i)
            response.Response[i] = {static_cast<TW_UINT8>(i), tables[0][i], tables[0][i], tables[0][i]};
        // Only kTwainBummer counts as failure; a source that refuses curves scans without them.
        if (m_session->SetGrayResponse(response) == kTwainBummer) return AKHARDWARE_STATUS_FAIL;
    } else if (pixelType == TWPT_RGB) {
        for (int t = 1; t <= 3; ++t) {
            BuildToneTable(t, pinfo, tables[t], sizeof tables[t]);
            TuneGammaForVRS(tables[t], intensity, contrast);
        }
        TW_RGBRESPONSE response{};
        for (int i = 0; i < 256; ++i)
            response.Response[i] = {static_cast<TW_UINT8>(i), tables[1][i], tables[2][i], tables[3][i]};
        if (m_session->SetRGBResponse(response) == kTwainBummer) return AKHARDWARE_STATUS_FAIL;
    }
    return AKHARDWARE_STATUS_OK;
}
