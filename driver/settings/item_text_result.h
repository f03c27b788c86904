#pragma once

// Outcome of parsing a gamma or matrix text.
enum class ItemTextResult {
    Parsed,
    WrongLength,  // the normalised text is too short for all items
    BadValue,     // an item does not read as "0x" and hexadecimal digits
};
