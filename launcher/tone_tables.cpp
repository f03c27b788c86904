// The tone tables of a scan and the extra shaping of scans through the
// source's VRS.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "launcher/twain_wrap.h"
#include "platform/registry/registry.h"

namespace {

// The fixed tone curve of this scanner's adapter.
constexpr BYTE kFixedToneCurve[256] = {
    0x40, 0x40, 0x40, 0x40, 0x41, 0x43, 0x45, 0x46, 0x48, 0x49, 0x4B, 0x4C, 0x4E, 0x4F, 0x50, 0x52,  //
    0x53, 0x55, 0x56, 0x57, 0x59, 0x5A, 0x5B, 0x5C, 0x5E, 0x5F, 0x60, 0x61, 0x62, 0x64, 0x65, 0x66,  //
    0x67, 0x68, 0x69, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x73, 0x74, 0x76, 0x77, 0x78,  //
    0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88,  //
    0x89, 0x8A, 0x8B, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x91, 0x92, 0x92, 0x93, 0x94, 0x95, 0x96,  //
    0x97, 0x98, 0x98, 0x99, 0x9A, 0x9B, 0x9D, 0x9D, 0x9E, 0x9F, 0xA0, 0xA1, 0xA1, 0xA2, 0xA3, 0xA4,  //
    0xA5, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xA9, 0xAA, 0xAB, 0xAC, 0xAC, 0xAD, 0xAE, 0xAF, 0xAF, 0xB0,  //
    0xB1, 0xB2, 0xB2, 0xB3, 0xB4, 0xB5, 0xB5, 0xB6, 0xB7, 0xB7, 0xB8, 0xB9, 0xBA, 0xBA, 0xBB, 0xBC,  //
    0xBD, 0xBE, 0xBF, 0xBF, 0xC0, 0xC1, 0xC1, 0xC2, 0xC3, 0xC3, 0xC4, 0xC5, 0xC6, 0xC6, 0xC7, 0xC8,  //
    0xC8, 0xC9, 0xCA, 0xCA, 0xCB, 0xCC, 0xCC, 0xCD, 0xCE, 0xCE, 0xCF, 0xD0, 0xD0, 0xD1, 0xD1, 0xD2,  //
    0xD3, 0xD3, 0xD4, 0xD5, 0xD5, 0xD6, 0xD7, 0xD7, 0xD8, 0xD9, 0xDA, 0xDA, 0xDB, 0xDC, 0xDC, 0xDD,  //
    0xDE, 0xDE, 0xDF, 0xDF, 0xE0, 0xE1, 0xE1, 0xE2, 0xE2, 0xE3, 0xE4, 0xE4, 0xE5, 0xE6, 0xE6, 0xE7,  //
    0xE7, 0xE8, 0xE9, 0xE9, 0xEA, 0xEA, 0xEB, 0xEC, 0xEC, 0xED, 0xED, 0xEE, 0xEE, 0xEF, 0xF0, 0xF0,  //
    0xF1, 0xF1, 0xF2, 0xF3, 0xF4, 0xF4, 0xF5, 0xF5, 0xF6, 0xF7, 0xF7, 0xF8, 0xF8, 0xF9, 0xF9, 0xFA,  //
    0xFB, 0xFB, 0xFC, 0xFC, 0xFD, 0xFD, 0xFE, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  //
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  //
};

// A value the floating-point curve meant as a whole number is not lost to
// rounding below it when its integer part is taken.
constexpr double kIntegerSlack = 1e-9;

}  // namespace

// Fills the table with a straight ramp through the middle, clipped at both ends: intensity shifts
// the input, contrast sets the steepness. At 50 and 50 the offset is 0 and the slope 1, which
// gives the identity table.
bool CTWAINwrap::BuildToneTable(int, const _AKSCANINFO* pinfo, BYTE* buffer, size_t length)
{
    if (buffer == nullptr || pinfo == nullptr || length < 256) return false;
    // One-byte entries below 64 KiB of buffer, two-byte entries from there;
    // as many entries as the buffer holds, at most 65536.
    const bool wide = length >= 65536;
    // A buffer of 65536 bytes gets 32768 entries, one of 131072 bytes the full 65536; a shorter
    // one gets just 256 bytes filled.
    const size_t entries = wide ? std::min<size_t>(65536, length / 2) : 256;
    const double top = wide ? 65535.0 : 255.0;
    const double n = static_cast<double>(entries);
    const double intensity = std::clamp<LONG>(pinfo->Intensity, 10, 90);
    const double contrast = std::clamp<LONG>(pinfo->Contrast, 10, 90);
    // The ramp divides by slope, so a higher contrast means a smaller slope. Contrast 90 gives
    // tan(9°), about 0.16, and with 256 entries only inputs from about 108 to 148 lie on the ramp.
    // The clamp to 10 and 90 keeps the angle between 9 and 81 degrees, away from zero and
    // infinity.
    const double slope = std::tan(std::numbers::pi / 4 + (50 - contrast) * std::numbers::pi / 200);
    const double middle = n / 2;
    const double offset = intensity / 100 * (n - 1) - (n - 1) / 2;
    for (size_t i = 0; i < entries; ++i) {
        const double w = std::clamp(static_cast<double>(i) + offset, 0.0, n - 1);
        double value = 0;
        if (middle - middle * slope < w && w < middle + middle * slope) value = (w - middle) / slope + middle;
        else if (w >= middle + middle * slope) value = n - 1;
        // Rounding near the upper end can reach n, for example 256, which would wrap to 0 in a
        // byte; the cap prevents that.
        const double entry = std::min(top, std::floor(value + 0.5));
        if (wide) {
            const auto word = static_cast<unsigned>(entry);
            // Low byte first.
            buffer[2 * i] = static_cast<BYTE>(word);
            buffer[2 * i + 1] = static_cast<BYTE>(word >> 8);
        } else {
            buffer[i] = static_cast<BYTE>(entry);
        }
    }
    return true;
}

// Ignores intensity and contrast and writes exactly 256 one-byte entries, however long the buffer
// is.
bool CTWAINwrapOver::BuildToneTable(int, const _AKSCANINFO*, BYTE* buffer, size_t length)
{
    if (buffer == nullptr || length < 256) return false;
    std::copy(std::begin(kFixedToneCurve), std::end(kFixedToneCurve), buffer);
    return true;
}

// The switch is on only if Enabled is a DWORD of exactly 1; a missing key or value means off. The
// 64-bit registry view is read even from a 32-bit process.
bool TuneGammaForVRSEnabled()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Lumexa\\Ankora 4.0\\Global\\TuneGammaForVRS", 0,
                      KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status = RegQueryValueExW(key, u"Enabled", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_DWORD && value == 1;
}

// Reshapes 256 entries in place, so a second call would shape the already shaped table. Intensity
// 50 and contrast 50 give e = 0 and exponent 1, which leaves the table as it was.
void ApplyVrsToneShaping(BYTE* table, LONG intensity, LONG contrast)
{
    // 100 per cent reaches 255, not 256 (whose low byte would be 0).
    const LONG b = std::clamp<LONG>(intensity * 256 / 100, 0, 255);
    const LONG d = std::clamp<LONG>(contrast * 256 / 100, 0, 255);
    const double e = (b - 128) / 128.0;
    const double p = (d - 128) / 128.0;
    const double exponent = p < 0 ? p + 1 : (p == 1 ? 127.0 : 1 / (1 - p));
    for (int i = 0; i < 256; ++i) {
        const double f = table[i] / 255.0;
        // Negative e scales towards black, positive e lifts towards white: intensity 25 turns 200
        // into 100, intensity 75 turns 0 into 127, before contrast applies.
        const double g = e < 0 ? (e + 1) * f : (1 - f) * e + f;
        // The upper half is mirrored so that one power curve serves both sides of 0.5. Contrast 75
        // gives exponent 2, moving 0.25 to 0.125 and 0.75 to 0.875; contrast 0 gives exponent 0
        // and flattens everything to 127.
        const double h = std::max(0.0, g > 0.5 ? 1 - g : g);
        const double l = std::pow(2 * h, exponent) * 0.5;
        const double result = (g > 0.5 ? 1 - l : l) * 255;
        table[i] = static_cast<BYTE>(std::clamp(std::floor(result + kIntegerSlack), 0.0, 255.0));
    }
}

// Leaves the table unchanged when the registry switch is off. The switch is read on every call, so
// a change takes effect with the next table.
void TuneGammaForVRS(BYTE* table, LONG intensity, LONG contrast)
{
    if (table == nullptr || !TuneGammaForVRSEnabled()) return;
    ApplyVrsToneShaping(table, intensity, contrast);
}
