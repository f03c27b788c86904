/*
 * Fills one ModelProfile with the J82's values and returns it by value, so a caller can change its
 * own copy. Fields not assigned here keep the header's defaults: the flatbed sizes stay 0 and
 * engineBackgroundRaster stays true.
 */
#include "sim/engine/model_profile.h"

namespace sim {

ModelProfile J82Profile()
{
    ModelProfile p;
    p.usbVendorId = 0x4A82;
    p.usbProductId = 0x0082;
    p.usbSerialNumber = "SIM82000001";
    p.friendlyName = "Stravo J82 Scanner";
    p.modelName = "J82";

    p.peripheralType = 6;
    p.vendorIdent = "STRAVO";
    p.productIdent = "J82";
    p.productRevision = "1.00";

    p.opticalResolution = 600;
    p.maximumResolution = 600;

    p.adfMaxWidth = 2592;        // 8.64 inches
    p.adfMaxLength = 4200;       // 14 inches
    // 70800 is above 65535, so this limit needs a wider field than the two sizes before it.
    p.adfHardMaxLength = 70800;  // 236 inches, the long-document limit

    p.colorPixelBound = 1;
    p.grayPixelBound = 1;
    p.gray4PixelBound = 1;
    p.lineartPixelBound = 1;
    p.halftonePixelBound = 1;
    p.errorDiffusionPixelBound = 1;

    p.buttonCount = 4;

    p.doubleFeedButtons = true;
    p.powerOffTimer = true;
    p.ultrasonicControl = true;

    // Front and back values of 0xE0 (224) average above 128, so neither side counts as dark.
    p.backgroundReference = {0xE0, 0xE0, 0xE0, 0, 0, 0, 0xE0, 0xE0, 0xE0};

    NVRAMValues& n = p.nvram;
    n.padScanCount = 1200;
    n.adfSimplexScanCount = 3000;
    n.adfDuplexScanCount = 4500;
    n.flatbedScanCount = 0;
    n.bornYear = 2020;
    n.bornMonth = 3;
    n.bornDay = 7;
    n.firstScanYear = 2020;
    n.firstScanMonth = 4;
    n.firstScanDay = 1;
    n.serialNumber = "J82S0000000000000000042Z";
    n.powerSavingTime = 15;
    n.powerOffTime = 240;
    n.erpTime = 0;
    n.rollerCount = 5000;
    n.multifeedCount = 7;
    n.jamCount = 3;

    CalibrationValues& c = p.calibration;
    // 2592 / 300 * 600 = 5184, so it must change together with adfMaxWidth or the resolution.
    c.pixelPerLine = 5184;  // the feeder's width at 600 dpi
    c.bytesPerChannel = 2;
    c.lineCount = 16;
    c.gain = 0x80;
    c.shadingTarget = 0xE000;
    c.darkShading = 0x0400;
    c.steps = 3;
    c.runningPolls = 2;
    return p;
}

}  // namespace sim
