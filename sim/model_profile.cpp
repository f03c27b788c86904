/*
 * Fills a fresh profile with the J82's values; whatever it leaves out keeps the struct's defaults,
 * so the flatbed sizes stay 0 and the imprinter flag stays false.
 */
#include "sim/model_profile.h"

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

    p.adfMaxWidth = 2550;          // 8.5 inches
    p.adfMaxLength = 4200;         // 14 inches
    // At 300 units per inch, 236 x 300 = 70800 exceeds the 65535 a 16-bit field holds, hence the
    // 32-bit member.
    p.adfHardMaxLength = 70800;    // 236 inches, the long-document limit

    p.colorPixelBound = 8;
    p.grayPixelBound = 8;
    p.gray4PixelBound = 8;
    p.lineartPixelBound = 32;
    p.halftonePixelBound = 32;
    p.errorDiffusionPixelBound = 32;

    p.buttonCount = 4;

    p.doubleFeedButtons = true;
    p.powerOffTimer = true;
    p.ultrasonicControl = true;

    p.backgroundReference = {0xE0, 0xE0, 0xE0, 0, 0, 0, 0xE0, 0xE0, 0xE0};
    return p;
}

}  // namespace sim
