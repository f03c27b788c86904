/*
 * Joins and splits the two 24-bit counts that the record keeps as a 16-bit word and a separate
 * high byte, and creates the starting window. Each getter and setter pair uses the same two
 * fields, so go through them rather than set one half alone.
 */
#include "driver/device/window_descriptor.h"

std::uint32_t BytesPerLineOf(const WindowDescriptor& window)
{
    return (std::uint32_t{window.Get(WindowField::HiBytePixelNum)} << 16) | window.Get(WindowField::PixelNum);
}

void SetBytesPerLine(WindowDescriptor& window, std::uint32_t bytes)
{
    // 0x012345 is stored as word 0x2345 and high byte 0x01. Both halves are written, so no part of
    // an earlier count remains.
    window.Set(WindowField::PixelNum, static_cast<std::uint16_t>(bytes));
    window.Set(WindowField::HiBytePixelNum, static_cast<std::uint8_t>(bytes >> 16));
}

std::uint32_t LineCountOf(const WindowDescriptor& window)
{
    return (std::uint32_t{window.Get(WindowField::HiByteLineNum)} << 16) | window.Get(WindowField::LineNum);
}

void SetLineCount(WindowDescriptor& window, std::uint32_t lines)
{
    window.Set(WindowField::LineNum, static_cast<std::uint16_t>(lines));
    window.Set(WindowField::HiByteLineNum, static_cast<std::uint8_t>(lines >> 16));
}

WindowDescriptor WindowTemplate(std::uint32_t vendorSpecificLength)
{
    WindowDescriptor window;
    window.Set(WindowField::VendorSP, 0xFF);
    // Only the low byte fits: a length of 0x152 is stored as 0x52.
    window.Set(WindowField::VSPLength, static_cast<std::uint8_t>(vendorSpecificLength));
    return window;
}
