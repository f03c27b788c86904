#pragma once

// The operation document of one read, written as text as it grows: the
// Operation element with the written form of each document appended, in the
// order they came, as the XML store would write the element holding them.
// It also notes what the metadata buffer's side code needs of it: the first
// ScanMode and the first Side under a Result's Address.
#include <cstddef>
#include <string>

#include "hal/service/chunk_document.h"
#include "platform/windows.h"

class OperationText {
public:
    void Clear();
    void Append(ChunkDocument& document);
    // The text's length in characters, without a terminating zero.
    size_t Length() const;
    // Writes the text as UTF-16, little-endian, without a terminating zero:
    // 2 * Length() bytes.
    void WriteUtf16(BYTE* out) const;
    std::u16string Text() const;
    const std::u16string& ScanMode() const { return m_scanMode; }
    const std::u16string& Side() const { return m_side; }

private:
    std::u16string m_body;
    std::u16string m_scanMode;
    std::u16string m_side;
    bool m_haveScanMode = false;
    bool m_haveSide = false;
};
