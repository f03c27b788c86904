#pragma once

// What a chunk's metadata document takes from the stream item in use: its
// format's current values, its bit depth and its frame.
#include <optional>
#include <string>

#include "platform/windows.h"
#include "support/xml/xml_store.h"

struct StreamFormat {
    std::u16string pixels;
    // Absent for "SingleChannel" pixels.
    std::optional<std::u16string> interleave;
    LONG alignment = 1;
    std::u16string lineOrder;
    std::u16string pixelOrder;
    std::u16string pixelGender;
    std::u16string bitOrder;
    LONG bitDepth = 0;
    // The frame's left and top edge, 1/1000 inch.
    LONG frameLeft = 0;
    LONG frameTop = 0;
};

// Reads the stream item at the store's context. False, with the metadata
// writer's failure text, when a value is missing, the alignment is below 1
// or the bit depth is not a positive number. The context is the stream item
// again afterwards.
bool ReadStreamFormat(MSXML6StoreBSTR& current, StreamFormat& format, std::u16string& failure);
