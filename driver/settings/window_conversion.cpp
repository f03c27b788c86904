// ConvertXmlToSettingsForSource: one DocumentSource item of the current
// settings into a scan window with its tables and truncation pair.
//
// Settings are found by absolute paths built from the item's own path
// (GetCurrentNodePath, whose ID tests are safe literals): the source's
// path, the main image source's and the set stream's, each followed by the
// setting's path. The current value of an element is the text of
// Enum/Value[@IsCurrent="true"] under it.
#include <algorithm>

#include "driver/settings/current_node_path.h"
#include "driver/settings/scanner_settings_engine.h"
#include "driver/settings/settings_number_text.h"
#include "driver/settings/store_text.h"
#include "driver/settings/store_text_reader.h"
#include "driver/settings/stream_tone_reader.h"
#include "driver/settings/window_geometry.h"
#include "driver/settings/window_values.h"

namespace {

using namespace WindowField;
using namespace WindowValue;

// Appended to an element's path by Current, so a stream's //Invert is read from
// //Invert/Enum/Value[@IsCurrent="true"].
constexpr char16_t kCurrentValue[] = u"/Enum/Value[@IsCurrent=\"true\"]";
// The crop and deskew elements of the supported document, as the engine's
// driver has always selected them.
constexpr char16_t kAutoCropPath[] = u"/.//AutoCrop";
constexpr char16_t kStraightenPath[] = u" / .//Straighten";
// The largest resolution a window can hold (XRes and YRes are 16-bit).
constexpr LONG kMostResolution = 0xFFFF;

// Holds a document number to the field's range before narrowing it: 300 becomes 255 and -5 becomes
// 0, where a bare cast would wrap.
BYTE ByteOf(LONG value) { return static_cast<BYTE>(std::clamp<LONG>(value, 0, 0xFF)); }

WORD WordOf(LONG value) { return static_cast<WORD>(std::clamp<LONG>(value, 0, 0xFFFF)); }

}  // namespace

// The conversion of one source, step by step; every step that fails has
// logged why.
class SourceWindowConversion {
public:
    // The window, tables, matrix and truncation lengths are references to the caller's objects,
    // filled as the steps go, so after a failed Run they can be partly written. The store must be
    // positioned on the source's item when Run starts, because the first step reads its Type from
    // there.
    SourceWindowConversion(CScannerSettings_Engine& settings, MSXML6StoreBSTR& current, WindowDescriptor& window,
                           GammaTables& gamma, ColourMatrix& matrix, LONG& firstTruncation, LONG& secondTruncation)
        : m_settings(settings),
          m_store(current),
          m_read(ReaderOver(current)),
          m_window(window),
          m_gamma(gamma),
          m_matrix(matrix),
          m_firstTruncation(firstTruncation),
          m_secondTruncation(secondTruncation),
          m_gammaWidth(GammaEntryWidthOf(settings.IsTwoByteGamma()))
    {
    }

    // The order of the steps matters, since later ones read window fields and members that earlier
    // ones set: the stream's resolution is needed for cropping, the crop mode for the frame, and
    // the open length for the compression step. The steps returning void cannot fail the
    // conversion; a missing setting there falls back or leaves the field alone.
    bool Run()
    {
        if (!ReadSourceType() || !ReadOperatingMode() || !ReadDoubleFeed()) return false;
        ReadSourceOptions();
        if (!ReadImageSources()) return false;
        ReadImageOptions();
        if (!ReadStream()) return false;
        ReadCropDeskew();
        ReadFilters();
        if (!ReadFrame() || !ReadTables() || !ReadCompression() || !ReadInvert() || !ReadTone() ||
            !ReadExposureAndLevels() || !ReadDropOut())
            return false;
        // Waits until the steps above have settled the resolution, the frame and the compression
        // type in the window.
        ApplyLineAndPixelCounts(m_window, m_frameWidth, m_settings.m_EngineInq, m_settings.m_dwLineAlignment,
                                m_settings.m_bSecondGenerationEngine);
        // The tables from ReadTables and the tone from ReadTone meet here. This must happen once
        // only, because the curve changes the tables in place.
        ApplyToneCurve(m_gamma, m_tone, m_gammaWidth);
        // Must stay last: it can change ImageComp from line art to dithered line art, after which
        // IsLineArt answers false and the steps that depend on it would take the other branch.
        return ReadBitDepthReduction();
    }

private:
    // Logs the message and answers false, so a step can return it directly. The text is passed as
    // an argument of "%s" rather than as the format itself.
    bool Fail(const char16_t* message)
    {
        LOG_ERROR_OF(&m_settings, u"%s", message);
        return false;
    }
    bool Text(const std::u16string& path, std::u16string& text) { return m_read(path, text); }
    bool Exists(const std::u16string& path)
    {
        // The reader answers false when nothing is selected, so an element that is present but
        // empty still exists.
        std::u16string ignored;
        return m_read(path, ignored);
    }
    bool Current(const std::u16string& elementPath, std::u16string& text)
    {
        return Text(elementPath + kCurrentValue, text);
    }
    bool CurrentIs(const std::u16string& elementPath, std::u16string_view value)
    {
        std::u16string text;
        // A missing element and a different value both give false. Callers that must tell the two
        // apart use Current instead.
        return Current(elementPath, text) && text == value;
    }
    bool Number(const std::u16string& path, LONG& value)
    {
        std::u16string text;
        // `value` stays as it was when the path selects nothing, which NumberOr relies on for its
        // fallback. A text without digits is still a success and gives 0.
        if (!Text(path, text)) return false;
        value = ReadDecimalInteger(text);
        return true;
    }
    LONG NumberOr(const std::u16string& path, LONG fallback)
    {
        LONG value = fallback;
        Number(path, value);
        return value;
    }
    // Changes only the named bits of a byte several steps share: with 0x05 in the field, switching
    // off 0x04 leaves 0x01. The field must already hold a meaningful value, because the rest of it
    // is kept.
    void SetBits(ByteField field, BYTE bits, bool on)
    {
        const BYTE value = m_window.Get(field);
        m_window.Set(field, static_cast<BYTE>(on ? value | bits : value & ~bits));
    }
    void SetPaperFlag(std::uint32_t flag, bool on)
    {
        const std::uint32_t flags = m_window.Get(PaperHandlingFlags);
        m_window.Set(PaperHandlingFlags, on ? flags | flag : flags & ~flag);
    }
    // Both tests read the window's ImageComp, so they mean something only after ReadStream has set
    // it.
    bool IsLineArt() const { return m_window.Get(ImageComp) == kLineArt; }
    bool IsColour() const { return m_window.Get(ImageComp) == kColour; }

    // Step 1: the kind of source.
    bool ReadSourceType()
    {
        // Has to run before any step moves the store with SetContext: the Type attribute and the
        // path are both taken from the node the store stands on. From here on the source is found
        // through m_sourcePath, not through the position.
        std::u16string type;
        if (!ReadAttribute(m_store, u"Type", type))
            return Fail(u"ConvertXmlToSettings cannot find second image source type");
        m_sourcePath = GetCurrentNodePath(m_store);
        m_flatbed = type == u"Flatbed";
        m_sheetFeeder = type == u"ADF";
        // Only ever set here, not cleared for other sources, so a flatbed seen in one conversion
        // stays noted in the settings object when the next source is converted.
        if (m_flatbed) m_settings.m_bFlatbedSource = true;
        return true;
    }

    // Step 2: continuous feeding or one sheet at a time.
    bool ReadOperatingMode()
    {
        // Clears the whole byte before any step puts a bit in it. The double-feed and duplex steps
        // add their bits later, so this reset cannot move behind them.
        m_window.Set(SetCapEx1, 0);
        std::u16string mode;
        if (!Current(m_sourcePath + u"/OperatingModes", mode))
            return Fail(u"ConvertXmlToSettings cannot find current Operation mode for main source");
        if (mode == u"Continuous") {
            m_window.Set(PagesPerJob, 0);
            SetBits(SetCapEx1, kContinuousFeeding, true);
        } else {
            // Any mode other than Continuous counts as one sheet per job.
            m_window.Set(PagesPerJob, 1);
        }
        return true;
    }

    // Step 3: the double-feed sensor.
    bool ReadDoubleFeed()
    {
        const std::u16string sensor = m_sourcePath + u"/Sensors/List/Item[@Type=\"DFD\"]";
        // A source without this sensor is not an error; the double-feed fields then stay as they
        // came in.
        if (!Exists(sensor)) return true;
        // A missing sensitivity is read as 1. A number for which DoubleFeedLevelOf has no level
        // ends the conversion.
        const std::optional<BYTE> level = DoubleFeedLevelOf(NumberOr(sensor + u"/Sensitivities/Range/Value", 1));
        if (!level) return Fail(u"ConvertXmlToSettings cannot find DFD sensitivity");
        m_window.Set(MFDlevel, *level);

        std::u16string text;
        if (!Text(sensor + u"/IsEnabled", text)) return Fail(u"ConvertXmlToSettings cannot find DFD state");
        // Assigns the whole byte, so the stop-and-continue bit has to be added after this line or
        // it would be lost.
        m_window.Set(MFDenable, text == u"On" ? kDoubleFeedDetection : 0);
        if (!Text(sensor + u"/Action", text)) return Fail(u"ConvertXmlToSettings cannot find DFD action mode");
        if (text == u"StopAndContinue") {
            SetBits(MFDenable, kStopAndContinue, true);
        } else if (text != u"Stop") {
            // Stop needs no bit. Any other text, StopAndContinue aside, is taken as no action.
            SetBits(SetCapEx1, kDoubleFeedActionNone, true);
        }

        if (m_settings.m_bDFDSensorsSelectable) {
            ReadSensor(sensor + u"/DFDSensorLeft", m_settings.m_bDFDSensorLeft,
                       u"ConvertXmlToSettings cannot find left DFD sensor setting");
            ReadSensor(sensor + u"/DFDSensorCenter", m_settings.m_bDFDSensorCenter,
                       u"ConvertXmlToSettings cannot find center DFD sensor setting");
            ReadSensor(sensor + u"/DFDSensorRight", m_settings.m_bDFDSensorRight,
                       u"ConvertXmlToSettings cannot find right DFD sensor setting");
        }
        return true;
    }

    // A missing sensor setting is logged but does not end the conversion, and the member keeps its
    // earlier value.
    void ReadSensor(const std::u16string& path, bool& member, const char16_t* missing)
    {
        std::u16string text;
        if (!Text(path, text)) {
            LOG_ERROR_OF(&m_settings, u"%s", missing);
            return;
        }
        member = text == u"On";
    }

    // Steps 4-11: staples, length detection and the paper handling.
    void ReadSourceOptions()
    {
        const std::u16string& source = m_sourcePath;
        m_settings.m_bStapleDetection = CurrentIs(source + u"//StaplesDetect", u"On");

        std::u16string text;
        const bool lengthDetectionOff = Current(source + u"//LengthDetection", text) && text == u"Off";
        // Length detection counts as on unless the source is a flatbed or the document says Off; a
        // missing element leaves it on for the other sources. ReadCompression uses this to decide
        // how a closed length is marked.
        m_lengthDetection = !m_flatbed && !lengthDetectionOff;

        if (!Current(source + u"//PaperHandling", text)) {
            LOG_ERROR_OF(&m_settings, u"ConvertXmlToSettings failed to find current PaperHandling value");
        } else if (text == u"Fragile") {
            SetBits(UseTrans, kFragilePaper, true);
        }

        m_longLength = CurrentIs(source + u"//LongLengthEnabled", u"On");
        // Long length overrides the double-feed detection that ReadDoubleFeed may have switched
        // on, so this has to come after that step.
        if (m_longLength) SetBits(MFDenable, kDoubleFeedDetection, false);
        SetPaperFlag(kLongLengthEnabled, m_longLength);
        SetPaperFlag(kCarrierSheet, CurrentIs(source + u"//CarrierSheetMode", u"On"));

        if (!Current(source + u"//LongDocumentMode", text)) {
            LOG_INFO_OF(&m_settings, u"ConvertXmlToSettings failed to find current LongDocumentMode value");
            // A missing value is treated as Off and noted as information only.
            SetBits(PaperModes, kLongDocumentMode, false);
        } else {
            SetBits(PaperModes, kLongDocumentMode, text == u"On");
        }
        SetBits(PaperModes, kPaperWeight, m_sheetFeeder && CurrentIs(source + u"//Paperweight", u"On"));

        if (!m_flatbed) {
            // These flags are only ever added. When a value is not On, the flag keeps the state
            // the window came in with.
            if (CurrentIs(source + u"//CatchPageOnExit", u"On")) SetPaperFlag(kCatchPageOnExit, true);
            if (CurrentIs(source + u"//StopAfterPageLength", u"On")) SetPaperFlag(kStopAfterPageLength, true);
            if (CurrentIs(source + u"//DoNotRewindAfterStop", u"On")) SetPaperFlag(kDoNotRewindAfterStop, true);
        }
    }

    // Step 12: the main image source; two set image sources make a duplex
    // window.
    bool ReadImageSources()
    {
        // Moves the store from the source's item to its first set image source. Nothing after this
        // may rely on the old position.
        if (!m_store.SetContext((m_sourcePath + u"//Item[@Name=\"ImageSource\"][@IsSet=\"true\"]").c_str()))
            return Fail(u"ConvertXmlToSettings cannot find current image source");
        std::u16string firstType;
        const bool firstTypeReadable = ReadAttribute(m_store, u"Type", firstType);
        // Both the type and the path of the first match must be taken before MoveToNextMatch,
        // which leaves that node behind.
        const std::u16string firstPath = GetCurrentNodePath(m_store);
        if (m_store.MoveToNextMatch()) {
            std::u16string secondType;
            if (!ReadAttribute(m_store, u"Type", secondType))
                return Fail(u"ConvertXmlToSettings cannot find second image source type");
            // With two set sources the main one is the side that is not Back: Front then Back
            // keeps the first path, Back then Front takes the second. An unreadable first type
            // matters only when the first path is chosen.
            if (secondType == u"Back") {
                if (!firstTypeReadable) return Fail(u"ConvertXmlToSettings cannot find main image source type");
                m_imagePath = firstPath;
            } else {
                m_imagePath = GetCurrentNodePath(m_store);
            }
            SetBits(SetCapEx1, kDuplex, true);
            return true;
        }
        if (!firstTypeReadable) return Fail(u"ConvertXmlToSettings cannot find main image source type");
        m_imagePath = firstPath;
        // A single set source means a simplex window, so a lone Back has to be marked as back side
        // only.
        if (firstType == u"Back") SetBits(SetCapEx1, kBackSideOnly, true);
        return true;
    }

    // Steps 13-15: blank pages, crop and deskew requests, text enhancement
    // and rotation.
    void ReadImageOptions()
    {
        const std::u16string& image = m_imagePath;
        m_window.Set(BlankPageThreshold, 0);
        if (CurrentIs(image + u"//DiscardBlankPages", u"On"))
            m_window.Set(BlankPageThreshold,
                         BlankPageThresholdOf(NumberOr(image + u"//BlankPageThreshold/Range/Value", -1)));

        // Only remembered here: whether they can be granted depends on the resolution, which
        // ReadStream has yet to read.
        m_autoCropRequested = CurrentIs(image + u"//AutoCrop", u"On");
        m_straightenRequested = CurrentIs(image + u"//Straighten", u"On");
        if (CurrentIs(image + u"//Streams/List/Item/ImageQuality/TextEnhanced", u"On"))
            m_window.Set(TextEnhancement, 1);

        m_window.Set(Rotation, 0);
        std::u16string rotation;
        if (Current(image + u"//Rotations", rotation)) {
            // Auto sets its own field and leaves the fixed Rotation at the 0 assigned above. A
            // missing rotation leaves that 0 too.
            if (rotation == u"Auto") {
                m_window.Set(AutoRotation, 1);
            } else {
                m_window.Set(Rotation, RotationCodeOf(ReadDecimalInteger(rotation)));
            }
        }
    }

    // Steps 16-17: the set stream, its kind and resolution.
    bool ReadStream()
    {
        // Moves the store on to the stream. BitDepth is an attribute of this node and is read
        // while the store stands on it; the settings below it are read through m_streamPath.
        if (!m_store.SetContext((m_imagePath + u"//Item[@Name=\"Stream\"][@IsSet=\"true\"]").c_str()))
            return Fail(u"ConvertXmlToSettings cannot find current stream");
        m_streamPath = GetCurrentNodePath(m_store);
        std::u16string bitDepthText;
        const LONG bitDepth = ReadAttribute(m_store, u"BitDepth", bitDepthText) ? ReadDecimalInteger(bitDepthText) : 0;
        // A missing attribute and one without digits both arrive here as 0.
        if (bitDepth == 0) return Fail(u"ConvertXmlToSettings cannot find current bit depth");
        const BYTE imageComp = ImageCompOf(bitDepth);
        m_window.Set(ImageComp, imageComp);
        const bool lineArt = imageComp == kLineArt;
        m_window.Set(BitsPerChannel, lineArt ? 1 : 8);
        // Line art starts with pattern 0, which ReadBitDepthReduction may replace; other streams
        // take the number held by the settings object.
        m_window.Set(HalftoneNum, lineArt ? 0 : static_cast<WORD>(m_settings.m_dwHalftoneNum));

        std::u16string text;
        const LONG resolution = Current(m_streamPath + u"//Resolutions", text) ? ReadDecimalInteger(text) : 0;
        // Checked before the casts below, which would wrap a number past 16 bits: 65836 would pass
        // for 300.
        if (resolution <= 0 || resolution > kMostResolution)
            return Fail(u"ConvertXmlToSettings cannot find current resolution");
        m_window.Set(XRes, static_cast<WORD>(resolution));
        m_window.Set(YRes, static_cast<WORD>(resolution));
        return true;
    }

    // Asks the supported document, not the current one, because the limit belongs to what the
    // scanner offers. That store's position is put back on return. A missing element or attribute
    // is logged and gives 0, and the conversion goes on.
    LONG SupportedMaxDPI(const char16_t* path, const char16_t* missing)
    {
        MSXML6StoreBSTR& supported = m_settings.m_Supported;
        SavedStorePosition position(supported);
        std::u16string text;
        if (!supported.SetContext(path) || !ReadAttribute(supported, u"MaxDPI", text)) {
            LOG_ERROR_OF(&m_settings, u"%s", missing);
            return 0;
        }
        return ReadDecimalInteger(text);
    }

    // Step 18: crop and deskew, as far as the resolution and the
    // installation allow.
    void ReadCropDeskew()
    {
        CropDeskewRequest request;
        request.autoCropMaxDPI = SupportedMaxDPI(kAutoCropPath, u"ConvertXmlToSettings cannot find AutoCropMaxDPI");
        request.straightenMaxDPI =
            SupportedMaxDPI(kStraightenPath, u"ConvertXmlToSettings cannot find StraightenMaxDPI");
        request.switchOn = m_settings.m_HWIPSwitches.IsOn(HWIPSwitch::CropDeskew);
        request.autoCrop = m_autoCropRequested;
        request.straighten = m_straightenRequested;
        // Taken from the window, so ReadStream must have run. The mode stored below is the one
        // ReadFrame looks at.
        request.resolution = m_window.Get(XRes);
        m_window.Set(CropDeskew, CropDeskewModeOf(request));
    }

    // Step 19: moiré reduction, background removal and the image filter.
    void ReadFilters()
    {
        const std::u16string& stream = m_streamPath;
        m_window.Set(MoireReduction, CurrentIs(stream + u"//Blur", u"On") ? 1 : 0);
        m_window.Set(BackgroundRemoval, CurrentIs(stream + u"//BackgroundRemoval", u"On") ? 255 : 0);
        // Both filters are cleared first, so that at most one of them carries a mask. A document
        // without a current image filter simply leaves both at 0.
        m_window.Set(BlurFilter, 0);
        m_window.Set(SharpenFilter, 0);
        std::u16string filter;
        if (!Current(stream + u"//ImageFilters", filter)) return;
        const BYTE mask = FilterMaskByteOf(NumberOr(stream + u"//FilterMask/Range/Value", 0));
        if (filter == u"Blur") m_window.Set(BlurFilter, mask);
        if (filter == u"Sharpen") m_window.Set(SharpenFilter, mask);
    }

    // Steps 20-22: overscan, position, width and length.
    bool ReadFrame()
    {
        const std::u16string frame = m_streamPath + u"/Frame";
        if (!Exists(frame)) return Fail(u"ConvertXmlToSettings cannot find Frame");

        FrameRequest request;
        // Auto on any one side opens both directions. On opens only its own: Left or Width opens
        // the width, Top or Length opens the length. A side without the attribute is passed over.
        for (const char16_t* side : {u"Left", u"Width", u"Top", u"Length"}) {
            std::u16string overscan;
            if (!Text(frame + u"/" + side + u"/@OverScan", overscan)) continue;
            const bool across = side == std::u16string_view(u"Left") || side == std::u16string_view(u"Width");
            if (overscan == u"Auto") {
                request.widthOpen = request.lengthOpen = true;
            } else if (overscan == u"On") {
                (across ? request.widthOpen : request.lengthOpen) = true;
            }
        }
        // Long length and cropping exclude each other, and long length wins: it closes both
        // directions, even where the document asked for overscan, and switches cropping off.
        // Otherwise an active crop mode opens both, whatever the sides asked for.
        if (m_longLength && m_window.Get(CropDeskew) != 0) {
            request.widthOpen = request.lengthOpen = false;
            m_window.Set(CropDeskew, 0);
        } else if (m_window.Get(CropDeskew) != 0) {
            request.widthOpen = request.lengthOpen = true;
        }
        // The truncation lengths apply only to an open length. These are the caller's values and
        // also go into the limits below.
        m_firstTruncation = request.lengthOpen ? m_settings.m_lFirstTruncationLength : 0;
        m_secondTruncation = request.lengthOpen ? m_settings.m_lSecondTruncationLength : 0;

        LONG left = 0, top = 0, width = 0, length = 0;
        // Left and Top only have to be present, so 0 is accepted, while Width and Length must be
        // above 0.
        if (!Number(frame + u"/Left", left)) return Fail(u"ConvertXmlToSettings cannot find Frame.Left");
        if (!Number(frame + u"/Top", top)) return Fail(u"ConvertXmlToSettings cannot find Frame.Top");
        if (!Number(frame + u"/Width", width) || width <= 0)
            return Fail(u"ConvertXmlToSettings cannot find Frame.Width");
        if (!Number(frame + u"/Length", length) || length <= 0)
            return Fail(u"ConvertXmlToSettings cannot find Frame.Length");
        request.left = left;
        request.top = top;
        request.width = width;
        request.length = length;
        request.flatbed = m_flatbed;
        request.sheetFeeder = m_sheetFeeder;

        const EngineInquiryData& inquiry = m_settings.m_EngineInq;
        FrameLimits limits;
        limits.adfMaxWidth = inquiry.Get(InquiryField::ADFMaxWidth);
        limits.overscanWidth = inquiry.Get(WordField{165});
        limits.flatbedMaxLength = inquiry.Get(InquiryField::FlatbedMaxLength);
        limits.margin = m_settings.m_lOverScanMargin;
        limits.firstTruncation = m_firstTruncation;
        limits.secondTruncation = m_secondTruncation;

        const FramePlacement placement = PlaceFrame(request, limits);
        // Kept before scaling, because Run passes it to ApplyLineAndPixelCounts, while the
        // window's Width holds only the scaled number.
        m_frameWidth = placement.widthThousandths;
        m_lengthOpen = request.lengthOpen;
        m_window.Set(XStart, static_cast<std::uint32_t>(placement.xStart));
        m_window.Set(YStart, static_cast<std::uint32_t>(placement.yStart));
        // Thousandths become twelve-hundredths by 12 / 10, multiplying first so the integer
        // division loses less: 8500 gives 10200, and 8503 gives 10203.
        m_window.Set(Width, static_cast<std::uint32_t>(placement.widthThousandths * 12 / 10));
        m_window.Set(RequestedLines,
                     static_cast<std::uint32_t>(placement.lengthThousandths * m_window.Get(YRes) / 1000));
        m_window.Set(Length, static_cast<std::uint32_t>(placement.lengthThousandths * 12 / 10));
        if (m_lengthOpen) m_settings.ApplyOverScan(m_window);
        return true;
    }

    // Step 23: gamma tables and colour matrix.
    bool ReadTables()
    {
        // The tables are stored before the matrix is read, so a missing matrix leaves the caller's
        // tables already filled. IsColour picks the three colour texts or the single gray one.
        return ReadStreamGammaTables(&m_settings, m_read, m_streamPath, IsColour(), m_gammaWidth, m_gamma) &&
               ReadStreamMatrix(&m_settings, m_read, m_streamPath, m_matrix);
    }

    // Steps 24-25: JPEG and the fixed page length.
    bool ReadCompression()
    {
        const std::u16string& stream = m_streamPath;
        const bool jpegAsked = CurrentIs(stream + u"//JPEGTransfer", u"On");
        LONG ratio = 0;
        // A missing ratio is an error only when JPEG is asked for. Otherwise it stays 0 and the
        // quality worked out from it is not used.
        if (!Number(stream + u"//CompressionRatio/Range/Value", ratio) && jpegAsked)
            return Fail(u"ConvertXmlToSettings failed to find current CompressionRatio value");
        const BYTE quality = JPEGQualityOf(ratio, m_settings.m_byJPEGQualityFloor, m_settings.m_byJPEGQualityCeiling);

        m_window.Set(CompressArg, 0);
        // Tested before the JPEG request, so line art is never compressed as JPEG, even when the
        // document asks for it.
        if (IsLineArt()) {
            m_window.Set(CompressType, kNoCompression);
        } else if (jpegAsked) {
            m_window.Set(CompressType, kJPEG);
            m_window.Set(JPEGQuality, quality);
            if (IsColour()) {
                std::u16string sampling;
                if (!Current(stream + u"//CompressionSubSamping", sampling))
                    return Fail(u"ConvertXmlToSettings failed to find current CompressionRatio value");
                m_window.Set(CompressArg, ColourSamplingOf(ReadDecimalInteger(sampling)));
            } else {
                m_window.Set(CompressArg, 4);
            }
        }

        m_window.Set(FixedLengthMark, 0);
        // An open length requests 0 lines whether detection is on or off. With detection off and a
        // closed length, the fixed length is marked in one of two ways: a JPEG window changes its
        // compression type, any other window sets FixedLengthMark. IsJPEGWindow therefore has to
        // come after the type is chosen above.
        if (!m_lengthDetection) {
            if (m_lengthOpen) {
                m_window.Set(RequestedLines, 0);
            } else if (IsJPEGWindow(m_window)) {
                m_window.Set(CompressType, kJPEGFixedLength);
            } else {
                m_window.Set(FixedLengthMark, 1);
            }
        } else if (m_lengthOpen) {
            m_window.Set(RequestedLines, 0);
        }
        return true;
    }

    // Step 26.
    bool ReadInvert()
    {
        std::u16string invert;
        if (!Current(m_streamPath + u"//Invert", invert))
            return Fail(u"ConvertXmlToSettings failed to find current Invert value");
        // Inversion is applied to line art only; for gray and colour an On is read but has no
        // effect. A missing value still ends the conversion for every kind of stream.
        m_window.Set(RIF, static_cast<BYTE>(kRIFDefault | (invert == u"On" && IsLineArt() ? kInverted : 0)));
        return true;
    }

    // Step 27: brightness and contrast go into the tables, not the window.
    bool ReadTone()
    {
        m_window.Set(Brightness, 0);
        m_window.Set(Contrast, 0);
        // The values wait in m_tone until Run applies them to the tables. The window's own fields
        // stay 0 so that the correction is not asked for a second time.
        return ReadStreamTone(&m_settings, m_read, m_streamPath, IsColour(), m_tone);
    }

    // Step 28.
    bool ReadExposureAndLevels()
    {
        const std::u16string& stream = m_streamPath;
        struct Level {
            const char16_t* path;
            const char16_t* missing;
        };
        static constexpr Level kExposures[] = {
            {u"//Exposure/Red/Range/Value", u"ConvertXmlToSettings failed to find current Exposure Red value"},
            {u"//Exposure/Green/Range/Value", u"ConvertXmlToSettings failed to find current Exposure Green value"},
            {u"//Exposure/Blue/Range/Value", u"ConvertXmlToSettings failed to find current Exposure Blue value"},
        };
        // Runs parallel to kExposures: the same index must mean the same colour in both arrays.
        static constexpr WordField kExposureFields[] = {RExposure, GExposure, BExposure};
        for (std::size_t i = 0; i < 3; ++i) {
            LONG exposure = 0;
            if (!Number(stream + kExposures[i].path, exposure)) return Fail(kExposures[i].missing);
            m_window.Set(kExposureFields[i], WordOf(exposure));
        }
        LONG highlight = 0, shadow = 0;
        if (!Number(stream + u"//Highlight/Range/Value", highlight))
            return Fail(u"ConvertXmlToSettings failed to find current Highlight value");
        if (!Number(stream + u"//Shadow/Range/Value", shadow))
            return Fail(u"ConvertXmlToSettings failed to find current Shadow value");
        m_window.Set(Highlight, ByteOf(highlight));
        m_window.Set(Shadow, ByteOf(shadow));

        // Gray and colour windows keep this fixed value, and their document needs no threshold.
        m_window.Set(Threshold, 128);
        if (IsLineArt()) {
            LONG threshold = 0;
            if (!Number(stream + u"//Threshold/Range/Value", threshold))
                return Fail(u"ConvertXmlToSettings failed to find current Threshold value");
            // Line art is held to 1 ... 255, so a 0 in the document becomes 1 and 300 becomes 255.
            m_window.Set(Threshold, std::max<BYTE>(ByteOf(threshold), 1));
        }
        return true;
    }

    // Step 29: the source and the dropped colour.
    bool ReadDropOut()
    {
        std::u16string filter;
        if (!Current(m_streamPath + u"//Filters", filter))
            return Fail(u"ConvertXmlToSettings failed to find current Filter value");
        // One field carries both the source and the dropped colour, which is why the flatbed flag
        // is passed along with the filter's text.
        m_window.Set(ADF, DropOutOf(m_flatbed, IsColour(), filter));
        return true;
    }

    // Step 32: how line art is made from gray.
    bool ReadBitDepthReduction()
    {
        // Gray and colour streams need no reduction, so the element is not even looked up for
        // them.
        if (!IsLineArt()) return true;
        std::u16string reduction;
        if (!Current(m_streamPath + u"//BitDepthReductions", reduction))
            return Fail(u"ConvertXmlToSettings failed to find current Bitdepth reduction value");
        // A plain threshold keeps ImageComp as line art, with the halftone number 0 that
        // ReadStream set.
        if (reduction == u"Threshold") return true;
        WORD pattern = 0;
        if (reduction == u"ErrorDiffusion") {
            pattern = 0;
        } else if (reduction == u"Halftone") {
            pattern = 1;
        } else if (reduction == u"Bayer") {
            pattern = 2;
        } else {
            return Fail(u"ConvertXmlToSettings failed because of unsupported Bitdepth reduction");
        }
        // The pattern number has a meaning of its own only together with the dithered composition,
        // so the two fields are changed together: Halftone gives 1 and Bayer gives 2.
        m_window.Set(ImageComp, kDitheredLineArt);
        m_window.Set(HalftoneNum, pattern);
        return true;
    }

    CScannerSettings_Engine& m_settings;
    MSXML6StoreBSTR& m_store;
    // Reads through the same store as m_store but puts the position back after each text, so
    // lookups by path do not disturb the steps that work from the current node.
    SettingsTextReader m_read;
    WindowDescriptor& m_window;
    GammaTables& m_gamma;
    ColourMatrix& m_matrix;
    LONG& m_firstTruncation;
    LONG& m_secondTruncation;
    // Fixed at construction so that parsing the tables and applying the tone curve use the same
    // entry layout.
    const GammaEntryWidth m_gammaWidth;

    // Each path is built on the one before: the source's finds the image source, and that one
    // finds the stream. Each is empty until its step has run.
    std::u16string m_sourcePath;
    std::u16string m_imagePath;
    std::u16string m_streamPath;
    bool m_flatbed = false;
    bool m_sheetFeeder = false;
    bool m_lengthDetection = true;
    bool m_longLength = false;
    bool m_autoCropRequested = false;
    bool m_straightenRequested = false;
    bool m_lengthOpen = false;
    std::int64_t m_frameWidth = 0;
    StreamTone m_tone;
};

// The conversion object lives for this one call and works on the caller's references. On false the
// outputs may be partly written, and settings members such as m_bFlatbedSource may have changed
// already, so the caller should use the window and tables only after true.
bool CScannerSettings_Engine::ConvertXmlToSettingsForSource(MSXML6StoreBSTR& current, WindowDescriptor& window,
                                                            GammaTables& gamma, ColourMatrix& matrix,
                                                            LONG& firstTruncation, LONG& secondTruncation)
{
    bool result = false;
    FUNC_TRACE(u"ConvertXmlToSettingsForSource");
    FUNC_TRACE_INPUT(SetReturnBool, &result);
    SourceWindowConversion conversion(*this, current, window, gamma, matrix, firstTruncation, secondTruncation);
    result = conversion.Run();
    FUNC_TRACE_END();
    return result;
}
