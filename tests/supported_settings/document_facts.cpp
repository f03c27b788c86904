/*
 * Supplies, as plain data, what the supported-settings document should hold, from the root down to
 * the image settings of each stream. BuildExpectedTree turns the rows into a tree in passes: first
 * the scanner rows, then the image-source rows under each ImageSource item that the scanner rows
 * made, then the stream rows under each Stream item that the image-source rows made. A row
 * therefore has an effect only if a List row of the scope above declares its item. Within a scope
 * the rows apply from top to bottom, so moving a row can change the expected order of siblings.
 */
#include "tests/supported_settings/document_facts.h"

namespace j82test {

namespace {

using F = Form;

// Read by position as minimum, maximum, step, default and value: 1 to 255 in steps of 1, with 128
// as both default and value. Eight rows share it, brightness and contrast for Main, Red, Green and
// Blue, so a change here moves all of them. A Range row needs all five entries, because Apply
// reads them with at(), which throws when one is missing.
const std::vector<std::string> kTone = {"1", "255", "1", "128", "128"};
// These are compared as text, not as numbers, so "4.0" would not match a document that holds "4"
// or "4.00". The four GammaCorrection rows share the list; the Main row applies to each kind of
// stream, the Red, Green and Blue rows to color streams only.
const std::vector<std::string> kGammaCorrection = {"0.5", "4.0", "0.1", "1.0", "1.0"};
// Used by the three Exposure rows, which have the scope kAllStreams: gray and mono streams carry
// Red, Green and Blue exposures too, unlike the per-channel brightness, contrast and gamma
// correction, which only color streams have.
const std::vector<std::string> kExposure = {"0", "65535", "1", "100", "100"};
// Ends in a slash so that a row can append the rest of its path directly. The predicate picks the
// item whose ID is ADF, and that item comes from the DocumentSources List row, which must stay
// above the first use of this prefix. Were it used earlier, Step would create a List and an Item
// that has just an ID, and the List row would then append a second List beside them, so the
// expected tree would no longer fit the document.
const std::string kAdf = "DocumentSources/List/Item[@ID='ADF']/";

// One fact a row reads better than the formatter's layout.
// clang-format off
std::vector<Fact> BuildFacts()
{
    // Names and values are compared letter for letter, so spellings such as Independant or
    // DatOfFirstScan must stay as the document has them. Enum, Range and List rows append a new
    // element each time, so give a path one such row only; an Element row just adds attributes and
    // can share its path with them. Stream scopes combine as bits: kColor | kGray is 2 | 4 = 6,
    // which reaches Color and Gray items but not Mono. "Color#" becomes Color1 under the front
    // source and Color2 under the back one. A predicate such as [@DependsOnValue='Red'] makes a
    // sibling of its own.
    return {
        // Root and the scanner-wide lists.
        {kScanner, "", F::Element, {"Name=Stravo J82 Scanner"}},
        {kScanner, "Indicators", F::Element, {"xmlns="}},
        {kScanner, "Indicators", F::List, {"Name=Indicator ID=Segment1 Type=Segment"}},
        {kScanner, "Buttons", F::Element, {"xmlns="}},
        {kScanner, "Buttons", F::List,
         {"Name=Button ID=Button2 Type=Simplex", "Name=Button ID=Button3 Type=Duplex",
          "Name=Button ID=Button7 Type=DFDIgnore", "Name=Button ID=Button8 Type=DFDStop"}},
        {kScanner, "Buttons/List/Item[@ID='Button2']/Events", F::List,
         {"Name=Event ID=Long1 Type=Long", "Name=Event ID=Short1 Type=Up"}},
        {kScanner, "Buttons/List/Item[@ID='Button3']/Events", F::List,
         {"Name=Event ID=Long2 Type=Long", "Name=Event ID=Short2 Type=Up"}},
        {kScanner, "Buttons/List/Item[@ID='Button7']/Events", F::List,
         {"Name=Event ID=Short7 Type=Up", "Name=Event ID=Long7 Type=Long"}},
        {kScanner, "Buttons/List/Item[@ID='Button8']/Events", F::List,
         {"Name=Event ID=Short8 Type=Up", "Name=Event ID=Long8 Type=Long"}},
        {kScanner, "DocumentSourceModes", F::Element, {"xmlns="}},
        {kScanner, "DocumentSourceModes", F::Enum, {"*SingleSource"}},
        {kScanner, "SupportedLanguages", F::Text, {"REFGS"}},

        // Hardware settings: placeholders that the scanner's data replaces.
        {kScanner, "HardwareSettings/SleepTimeout", F::Range, {"1", "120", "1", "15", "15"}},
        {kScanner, "HardwareSettings/OffTimeout", F::Range, {"0", "4320", "1", "0", "0"}},
        {kScanner, "HardwareSettings/VendorName", F::Text, {"Lumexa"}},
        {kScanner, "HardwareSettings/ModelID", F::Text, {"J82"}},
        {kScanner, "HardwareSettings/ScannerModel", F::Text, {"J82 Scanner"}},
        {kScanner, "HardwareSettings/SerialNumber", F::Text, {"0000000000000"}},
        {kScanner, "HardwareSettings/FirmwareVersion", F::Text, {"1.0"}},
        {kScanner, "HardwareSettings/DriverVersion", F::Text, {"1.0"}},
        {kScanner, "HardwareSettings/TWAINDSVersion", F::Text, {"1.0"}},
        {kScanner, "HardwareSettings/DateOfManufacture", F::Text, {"2010 12 28"}},
        {kScanner, "HardwareSettings/DatOfFirstScan", F::Text, {"2010 12 28"}},
        {kScanner, "HardwareSettings/FrictiontionRollerScanCount", F::Text, {"0"}},
        {kScanner, "HardwareSettings/RollerScanCount", F::Text, {"0"}},
        {kScanner, "HardwareSettings/ADFSimplexCount", F::Text, {"0"}},
        {kScanner, "HardwareSettings/ADFDuplexCount", F::Text, {"0"}},
        {kScanner, "HardwareSettings/ADFMultifeedCount", F::Text, {"0"}},
        {kScanner, "HardwareSettings/ADFJamCount", F::Text, {"0"}},
        {kScanner, "HardwareSettings/FrontBackground", F::Text, {"0"}},
        {kScanner, "HardwareSettings/BackBackground", F::Text, {"0"}},
        {kScanner, "HardwareSettings/CanUpdateFirmware", F::Text, {"0"}},
        {kScanner, "HardwareSettings/PowerSupply", F::Enum, {"*External"}},
        {kScanner, "DocumentSourceSettingsMode", F::Enum, {"*Independant"}},

        // The one document source, the feeder.
        {kScanner, "DocumentSources", F::Element, {"xmlns="}},
        {kScanner, "DocumentSources", F::List,
         {"Name=DocumentSource ID=ADF Type=ADF IsSet=true IsSetByDefault=true Priority=1"}},
        {kScanner, kAdf + "Sensors", F::Element, {"xmlns="}},
        {kScanner, kAdf + "Sensors", F::List,
         {"Name=Sensor ID=PaperPresentADF Type=Media Usage=Poll", "Name=Sensor ID=Cover1 Type=Cover Usage=Poll",
          "Name=Sensor ID=Ultrasonic Type=DFD Usage=Setup"}},
        {kScanner, kAdf + "Sensors/List/Item[@ID='Ultrasonic']/IsEnabled", F::Enum, {"*Off", "On"}},
        {kScanner, kAdf + "Sensors/List/Item[@ID='Ultrasonic']/Action", F::Enum, {"Stop", "*StopAndContinue", "None"}},
        {kScanner, kAdf + "LengthDetection", F::Enum, {"*On", "Off"}},
        {kScanner, kAdf + "FeederType", F::Enum, {"*General"}},
        {kScanner, kAdf + "FeederAlignment", F::Enum, {"*Center"}},
        {kScanner, kAdf + "LongLengthEnabled", F::Enum, {"*Off", "On"}},
        {kScanner, kAdf + "Limits/Width", F::Text, {"8500"}},
        {kScanner, kAdf + "Limits/Length", F::Text, {"14000"}},
        {kScanner, kAdf + "Limits/LongLength", F::Text, {"236000"}},
        {kScanner, kAdf + "Limits/MinWidth", F::Text, {"2900"}},
        {kScanner, kAdf + "Limits/MinLength", F::Text, {"2000"}},
        {kScanner, kAdf + "Limits/LongLengthByDPI", F::List,
         {"Name=MaxLength ID=200 Res=200 Side=All Stream=All | 236000",
          "Name=MaxLength ID=300 Res=300 Side=All Stream=All | 218000",
          "Name=MaxLength ID=600 Res=600 Side=All Stream=All | 59000"}},
        {kScanner, kAdf + "OpticalResolution/OpticalXResolution", F::Text, {"600"}},
        {kScanner, kAdf + "OpticalResolution/OpticalYResolution", F::Text, {"600"}},
        {kScanner, kAdf + "Formats", F::Enum, {"*ReadInterleaveImage"}},
        {kScanner, kAdf + "OperatingModes", F::Enum, {"*Continuous", "Single"}},
        {kScanner, kAdf + "ImageSourceSettingsMode", F::Enum, {"*ClosestMatch"}},
        {kScanner, kAdf + "DuplexType", F::Text, {"SinglePass"}},
        {kScanner, kAdf + "AutoFeed/IsEnabled", F::Enum, {"Off", "*On"}},
        {kScanner, kAdf + "AutoFeed/Timeout", F::Range, {"1", "255", "1", "30", "30"}},
        {kScanner, kAdf + "ImageSources", F::List,
         {"Name=ImageSource ID=Front1 Type=Front IsSet=true IsSetByDefault=true",
          "Name=ImageSource ID=Back1 Type=Back IsSet=true IsSetByDefault=true"}},

        // Each image source; the back one differs from the front only in its stream IDs.
        {kImageSource, "StreamModes", F::Enum, {"*SingleStream"}},
        {kImageSource, "StreamSettingsMode", F::Enum, {"*ClosestMatch"}},
        {kImageSource, "AutoColor", F::Enum, {"*Off"}},
        {kImageSource, "Streams", F::List,
         {"Name=Stream ID=Color# Type=Color BitDepth=24 IsSet=true IsSetByDefault=true",
          "Name=Stream ID=Gray# Type=Gray BitDepth=8", "Name=Stream ID=Mono# Type=Mono BitDepth=1"}},

        // Each stream, by kind.
        {kColor, "Format/Pixels", F::Enum, {"*RGB"}},
        {kGray | kMono, "Format/Pixels", F::Enum, {"*SingleChannel"}},
        {kColor, "Format/Interleaves", F::Enum, {"*Plane"}},
        {kAllStreams, "Format/Alignments", F::Range, {"1", "1", "1", "1", "1"}},
        {kColor | kGray, "Format/Compressions", F::Enum, {"*None", "JPG"}},
        {kMono, "Format/Compressions", F::Enum, {"*None"}},
        {kColor | kGray, "Format/JPEGTransfer", F::Element, {"Scope=DocumentSource"}},
        {kColor | kGray, "Format/JPEGTransfer", F::Enum, {"Off", "*On"}},
        {kColor | kGray, "Format/CompressionRatio", F::Range, {"0", "100", "1", "1", "80"}},
        {kColor, "Format/CompressionSubSamping", F::Enum, {"1", "*2"}},
        {kAllStreams, "Format/LineOrders", F::Enum, {"*TopDown"}},
        {kAllStreams, "Format/PixelOrders", F::Enum, {"*LeftRight"}},
        {kAllStreams, "Format/PixelGenders", F::Enum, {"*BlackIsZero"}},
        {kAllStreams, "Format/BitOrders", F::Enum, {"*MSBFirst"}},
        {kAllStreams, "Frame", F::Element, {"Scope=DocumentSource"}},
        {kAllStreams, "Frame/Top", F::Text, {"0", "Default=0"}},
        {kAllStreams, "Frame/Left", F::Text, {"0", "Default=0"}},
        {kAllStreams, "Frame/Width", F::Text, {"8500", "Default=8500"}},
        {kAllStreams, "Frame/Length", F::Text, {"11000", "Default=11000"}},
        {kAllStreams, "Resolutions", F::Element, {"Scope=DocumentSource"}},
        {kAllStreams, "Resolutions", F::Enum, {"200", "*300", "600"}},
        {kAllStreams, "ImageQuality/Matrix/TwelveBitMatrix", F::Text,
         {"0x400 0x000 0x000 0x000 0x400 0x000 0x000 0x000 0x400"}},
        {kColor, "ImageQuality/Gamma/EightBit/Red", F::Gamma, {}},
        {kColor, "ImageQuality/Gamma/EightBit/Green", F::Gamma, {}},
        {kColor, "ImageQuality/Gamma/EightBit/Blue", F::Gamma, {}},
        {kGray | kMono, "ImageQuality/Gamma/EightBit/Gray", F::Gamma, {}},
        {kAllStreams, "ImageQuality/Invert", F::Enum, {"*Off"}},
        {kAllStreams, "ImageQuality/Mirror", F::Enum, {"*Off"}},
        {kColor, "ImageQuality/RGBChannel", F::Enum, {"*Main", "Red", "Green", "Blue"}},
        {kGray | kMono, "ImageQuality/RGBChannel", F::Enum, {"*Main"}},
        {kAllStreams, "ImageQuality/Brightness[@DependsOnValue='Main']", F::Range, kTone},
        {kColor, "ImageQuality/Brightness[@DependsOnValue='Red']", F::Range, kTone},
        {kColor, "ImageQuality/Brightness[@DependsOnValue='Green']", F::Range, kTone},
        {kColor, "ImageQuality/Brightness[@DependsOnValue='Blue']", F::Range, kTone},
        {kAllStreams, "ImageQuality/Contrast[@DependsOnValue='Main']", F::Range, kTone},
        {kColor, "ImageQuality/Contrast[@DependsOnValue='Red']", F::Range, kTone},
        {kColor, "ImageQuality/Contrast[@DependsOnValue='Green']", F::Range, kTone},
        {kColor, "ImageQuality/Contrast[@DependsOnValue='Blue']", F::Range, kTone},
        {kAllStreams, "ImageQuality/GammaCorrection[@DependsOnValue='Main']", F::Range, kGammaCorrection},
        {kColor, "ImageQuality/GammaCorrection[@DependsOnValue='Red']", F::Range, kGammaCorrection},
        {kColor, "ImageQuality/GammaCorrection[@DependsOnValue='Green']", F::Range, kGammaCorrection},
        {kColor, "ImageQuality/GammaCorrection[@DependsOnValue='Blue']", F::Range, kGammaCorrection},
        {kAllStreams, "ImageQuality/Filters", F::Enum, {"*None"}},
        {kAllStreams, "ImageQuality/Exposure/Red", F::Range, kExposure},
        {kAllStreams, "ImageQuality/Exposure/Green", F::Range, kExposure},
        {kAllStreams, "ImageQuality/Exposure/Blue", F::Range, kExposure},
        {kAllStreams, "ImageQuality/Highlight", F::Range, {"0", "255", "1", "255", "255"}},
        {kAllStreams, "ImageQuality/Shadow", F::Range, {"0", "255", "1", "0", "0"}},
        {kAllStreams, "ImageQuality/WhiteLevel", F::Range, {"128", "255", "1", "235", "235"}},
        {kAllStreams, "ImageQuality/PredefinedWhiteLevels", F::Enum,
         {"Default", "ThickPaper", "RegularPaper", "*ThinPaper", "Custom"}},
        {kAllStreams, "ImageQuality/ThinPaperWhiteLevel", F::Enum, {"*235"}},
        {kAllStreams, "ImageQuality/ThickPaperWhiteLevel", F::Enum, {"*250"}},
        {kAllStreams, "ImageQuality/RegularPaperWhiteLevel", F::Enum, {"*242"}},
        {kAllStreams, "ImageQuality/BlackLevel", F::Range, {"0", "127", "1", "0", "0"}},
        {kMono, "ImageQuality/Threshold", F::Range, {"0", "255", "1", "110", "110"}},
        {kMono, "ImageQuality/BitDepthReductions", F::Enum, {"*Threshold"}},
    };
}
// clang-format on

}  // namespace

// Returns the whole table without filtering; the caller picks rows by scope. The reference stays
// valid until the program's static objects are destroyed, so it can be kept without copying.
const std::vector<Fact>& SupportedSettingsFacts()
{
    // Built on the first call, and only once even if several threads call together. BuildFacts
    // reads the constants at the top of the file, so the first call must come after they are
    // constructed: a static initialiser in another source file has no guaranteed order against
    // them.
    static const std::vector<Fact> facts = BuildFacts();
    return facts;
}

}  // namespace j82test
