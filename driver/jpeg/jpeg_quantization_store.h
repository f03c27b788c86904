#pragma once

// The quantisation tables last built for a scanner, kept by each driver
// object (two scanners read in one process keep their own). Scan preparation
// stores the 128 bytes it sent; the header writer of the same driver object
// reads them through GetLuminance and GetChrominance. Until the first store
// both tables are zero; a JPEG header is only written after scan preparation
// has stored the tables of its window.
#include "driver/jpeg/jpeg_quantization.h"

class JpegQuantizationTableStore {
public:
    // Bytes 0-63 become the luminance table, bytes 64-127 the chrominance
    // table.
    void Store(const QuantizationTablePair& sent);

    // A pointer to the 64-byte table (natural order) into *table; returns 64.
    DWORD GetLuminance(const BYTE** table) const;
    DWORD GetChrominance(const BYTE** table) const;

private:
    QuantizationTable m_luminance{};
    QuantizationTable m_chrominance{};
};
