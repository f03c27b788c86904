#pragma once

// The installation's image-processing switches: section "TWAIN" of
// "HWProps.ini" in the model's folder, one key per switch. A switch is on
// when its value is non-zero, and when the file or the key is missing; what
// a switch that is off removes from the supported document is the business
// of the scanner-data merge.
#include <array>
#include <cstddef>
#include <string>

// In the order in which they are read.
enum class HWIPSwitch : std::size_t {
    ACD,
    BDR,
    Filter,
    CropDeskew,
    Despeckle,
    IE,
    RB,
    Rotate,
    BPD,
    BPD_MODE2,
    SB,
    ColorDropout,
    WFP,
    TextBrightness,
    TextEnhancement,
    Autobrightness,
    Moire,
};

inline constexpr std::size_t kHWIPSwitchCount = 17;

// The key of each switch, indexed by HWIPSwitch.
inline constexpr std::array<const char16_t*, kHWIPSwitchCount> kHWIPSwitchKeys{
    u"HWIP_ACD",
    u"HWIP_BDR",
    u"HWIP_Filter",
    u"HWIP_CropDeskew",
    u"HWIP_Despeckle",
    u"HWIP_IE",
    u"HWIP_RB",
    u"HWIP_Rotate",
    u"HWIP_BPD",
    u"HWIP_BPD_MODE2",
    u"HWIP_SB",
    u"HWIP_ColorDropout",
    u"HWIP_WFP",
    u"HWIP_TextBrightness",
    u"HWIP_TextEnhancement",
    u"HWIP_Autobrightness",
    u"HWIP_Moire",
};

class HWIPSwitches {
public:
    // Every switch on.
    HWIPSwitches() { m_on.fill(true); }

    bool IsOn(HWIPSwitch which) const { return m_on[static_cast<std::size_t>(which)]; }
    void Set(HWIPSwitch which, bool on) { m_on[static_cast<std::size_t>(which)] = on; }

    // Reads every switch, in order, from "HWProps.ini" in the folder (a
    // Windows path ending in a backslash).
    void ReadFrom(const std::u16string& modelFolder);

private:
    std::array<bool, kHWIPSwitchCount> m_on;
};

// The file the switches are read from.
inline constexpr char16_t kHWPropsFileName[] = u"HWProps.ini";
inline constexpr char16_t kHWIPSection[] = u"TWAIN";
