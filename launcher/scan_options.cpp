/*
 * Merges two sources of scan settings into one set of options. The bits of autoBack are applied
 * first, then the key=value text overrides them key by key. A key that is absent or has no number
 * leaves the earlier value in place, except FlipBackSide, whose mere presence discards what the
 * bits said.
 */
#include <cstdio>
#include <cstring>

#include "launcher/twain_wrap.h"

namespace {

// The number right after key in text; false when the key is absent or no
// number follows.
bool ReadOption(const char* text, const char* key, int& value)
{
    const char* found = std::strstr(text, key);
    if (found == nullptr) return false;
    int read = 0;
    // Parsing stops at the first non-digit, so other settings may follow the number; value stays
    // untouched on failure.
    if (std::sscanf(found + std::strlen(key), "%d", &read) != 1) return false;
    value = read;
    return true;
}

}  // namespace

ScanOptions ParseScanOptions(const char* text, LONG autoBack)
{
    ScanOptions options;
    options.autoCrop = (autoBack & 0x2) != 0;
    options.autoDeskew = (autoBack & 0x4) != 0;
    options.blankPageRemoval = (autoBack & 0x1000) != 0;
    options.rotation = (autoBack & 0x4000) != 0 ? 1 : 0;
    if ((autoBack & 0x4000) != 0) {
        options.flipKnown = true;
        options.flipBackSide = true;
    }
    if (text == nullptr) return options;
    options.textEmpty = text[0] == '\0';
    int value = 0;
    if (ReadOption(text, "AutoColorDetect=", value)) options.autoColorDetect = value != 0;
    if (ReadOption(text, "BDR=", value)) {
        options.bdrGiven = true;
        options.bdr = value;
    }
    if (ReadOption(text, "ColorDropout=", value)) {
        options.colorDropoutGiven = true;
        options.colorDropout = value;
    }
    if (ReadOption(text, "Despeckle=", value)) options.despeckle = value != 0;
    if (ReadOption(text, "AutoCrop=", value)) options.autoCrop = value != 0;
    if (ReadOption(text, "AutoDeskew=", value)) options.autoDeskew = value != 0;
    if (ReadOption(text, "BlankPageRemoval=", value)) options.blankPageRemoval = value != 0;
    if (ReadOption(text, "EdgeCleanup=", value)) options.edgeCleanup = value != 0;
    // A number outside 0 to 4 gives 0, even where the autoBack bit had set 1.
    if (ReadOption(text, "RotateImage=", value)) options.rotation = (value >= 0 && value <= 4) ? value : 0;
    if (std::strstr(text, "FlipBackSide=") != nullptr) {
        options.flipKnown = false;
        options.flipBackSide = false;
        // "FlipBackSide=-1" or a key without a number ends with flipKnown false.
        if (ReadOption(text, "FlipBackSide=", value) && value >= 0) {
            options.flipKnown = true;
            options.flipBackSide = value != 0;
        }
    }
    return options;
}
