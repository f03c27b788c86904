/*
 * Works out how large a background raster is and builds the one-line window that scans it. The
 * sizes and the window must agree on the line length, which the caller passes in as lineBytes.
 */
#include "driver/scan/background_window.h"

DWORD BackgroundLineBytes(const WindowDescriptor& window, const EngineInquiryData& inquiry)
{
    // A maximum width of 2550 at XRes 200 gives 1700, rounded down to 1696 pixels: 5088 bytes in
    // colour, 212 in line art.
    const DWORD pixels =
        (DWORD{inquiry.Get(InquiryField::ADFMaxWidth)} * window.Get(WindowField::XRes) / 300) & ~DWORD{7};
    switch (window.Get(WindowField::ImageComp)) {
    case WindowValue::kColour: return pixels * 3;
    case WindowValue::kLineArt: return (pixels + 7) / 8;
    default: return pixels;
    }
}

DWORD ScannedBackgroundSize(const WindowDescriptor& window, const EngineInquiryData& inquiry)
{
    return 2 * BackgroundLineBytes(window, inquiry);
}

DWORD EngineBackgroundSize(const WindowDescriptor& window)
{
    const DWORD line = BytesPerLineOf(window);
    return IsDuplexWindow(window) ? 2 * line : line;
}

WindowDescriptor BackgroundScanWindow(const WindowDescriptor& current, const EngineInquiryData& inquiry,
                                      DWORD lineBytes)
{
    using namespace WindowField;
    WindowDescriptor window = current;
    window.Set(Width, DWORD{inquiry.Get(InquiryField::ADFMaxWidth)} * 4);
    window.Set(XStart, 0);
    window.Set(YStart, 0);
    SetBytesPerLine(window, lineBytes);
    SetLineCount(window, 1);
    window.Set(BackgroundLines, 0);
    window.Set(PagesPerJob, 1);
    window.Set(MFDenable, 0x40);
    // The mask clears bits 0x98 and keeps the others; duplex is set after it, whatever the current
    // window had.
    window.Set(SetCapEx1, static_cast<BYTE>((window.Get(SetCapEx1) & 0x67) | WindowValue::kDuplex));
    window.Set(FixedLengthMark, 0);
    return window;
}
