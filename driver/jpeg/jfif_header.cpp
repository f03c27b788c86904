/*
 * Builds the marker segments that open a driver-framed JPEG image and reports their exact length
 * beforehand. Both public calls build the same Exif segment and share one size sum, so a caller
 * can allocate from the first and write with the second, provided the arguments match. The writer
 * then passes a single cursor through the Put helpers in segment order. A segment that is added or
 * resized must change in the size sum as well as in its helper, or the closing length check fails.
 */
#include "driver/jpeg/jfif_header.h"

#include "driver/jpeg/exif_segment.h"
#include "driver/jpeg/jfif_layout.h"
#include "driver/jpeg/jpeg_huffman_tables.h"
#include "driver/jpeg/jpeg_segment_writer.h"
#include "driver/jpeg/jpeg_zigzag.h"

namespace {

// Adds up the segments under the conditions WriteJFIFHeader uses to emit them. For 24 bits,
// sampling 1 and no restart markers, 89 + 69 + 19 + 432 + 14 + 4 gives 627 bytes plus the Exif
// segment.
size_t HeaderSize(BYTE samplingMode, BYTE bits, bool restartMarkers, size_t exifLength)
{
    size_t size = kSoiBytes + kApp0Bytes + kDqtBytes;
    if (restartMarkers) size += kDriBytes;
    if (HasChrominanceTables(bits)) {
        size += kDqtBytes;
        size += IsColourSampling(samplingMode) ? kSof0ColourBytes : kSof0GrayBytes;
        size += 2 * (kDhtDcBytes + kDhtAcBytes);
    } else {
        size += kSof0GrayBytes;
        size += kDhtDcBytes + kDhtAcBytes;
    }
    size += IsColourSampling(samplingMode) ? kSosColourBytes : kSosGrayBytes;
    size += exifLength + kApp1OverheadBytes;
    return size;
}

void PutMarker(JpegSegmentWriter& w, BYTE code)
{
    w.PutByte(kJpegMarkerPrefix);
    w.PutByte(code);
}

// The length field counts itself and what follows it, not the marker.
void PutLength(JpegSegmentWriter& w, size_t segmentBytes)
{
    // A DQT segment of 69 bytes declares 67, written as 00 43.
    w.PutWord(static_cast<WORD>(segmentBytes - kJpegMarkerBytes));
}

void PutApp0(JpegSegmentWriter& w, WORD xDensity, WORD yDensity)
{
    PutMarker(w, kJpegAPP0);
    PutLength(w, kApp0Bytes);
    static const BYTE kIdentifier[5] = {'J', 'F', 'I', 'F', 0x00};
    w.PutBytes(kIdentifier, sizeof(kIdentifier));
    w.PutByte(0x01);  // major version
    w.PutByte(0x01);  // minor version
    w.PutByte(0x00);  // units: aspect ratio only
    w.PutWord(xDensity);
    w.PutWord(yDensity);
    w.PutByte(0x00);  // thumbnail width
    w.PutByte(0x00);  // thumbnail height
}

void PutApp1(JpegSegmentWriter& w, const ExifSegment& exif)
{
    PutMarker(w, kJpegAPP1);
    w.PutWord(static_cast<WORD>(exif.totalLength + kJpegLengthBytes));
    // The size sum counts totalLength while this copies data.size() bytes, so the two must agree
    // for the closing check to pass.
    w.PutBytes(exif.data.data(), exif.data.size());
}

void PutDqt(JpegSegmentWriter& w, BYTE tableId, const BYTE* naturalOrder)
{
    PutMarker(w, kJpegDQT);
    PutLength(w, kDqtBytes);
    w.PutByte(tableId);  // precision 0 (8-bit entries) in the high half
    // The caller's table runs row by row but DQT carries zig-zag order: position 2 takes natural
    // entry 8, the first of the second row.
    for (size_t k = 0; k < kQuantizationTableEntries; ++k) w.PutByte(naturalOrder[kJpegZigZagOrder[k]]);
}

void PutDri(JpegSegmentWriter& w)
{
    PutMarker(w, kJpegDRI);
    PutLength(w, kDriBytes);
    w.PutWord(kJpegRestartInterval);
}

void PutFrameComponent(JpegSegmentWriter& w, BYTE id, BYTE sampling, BYTE table)
{
    w.PutByte(id);
    w.PutByte(sampling);
    w.PutByte(table);
}

void PutSof0(JpegSegmentWriter& w, bool colour, BYTE samplingMode, WORD height, WORD width)
{
    PutMarker(w, kJpegSOF0);
    PutLength(w, colour ? kSof0ColourBytes : kSof0GrayBytes);
    w.PutByte(0x08);  // sample precision
    w.PutWord(height);
    w.PutWord(width);
    if (colour) {
        w.PutByte(3);
        // Mode 1 gives 0x22, two luma blocks each way for one block of each chroma component,
        // whose factors stay 0x11.
        PutFrameComponent(w, 0x01, LumaSamplingFactors(samplingMode), 0x00);
        PutFrameComponent(w, 0x02, 0x11, 0x01);
        PutFrameComponent(w, 0x03, 0x11, 0x01);
    } else {
        w.PutByte(1);
        PutFrameComponent(w, 0x01, 0x11, 0x00);
    }
}

void PutDht(JpegSegmentWriter& w, const JpegHuffmanTable& table)
{
    PutMarker(w, kJpegDHT);
    // symbolCount has to match the 12 or 162 symbols HeaderSize assumes; an AC table declares 21 +
    // 162 - 2 = 181 bytes.
    PutLength(w, kDhtFixedBytes + table.symbolCount);
    w.PutByte(static_cast<BYTE>((table.tableClass << 4) | table.tableId));
    w.PutBytes(table.counts, 16);
    w.PutBytes(table.symbols, table.symbolCount);
}

void PutSos(JpegSegmentWriter& w, bool colour)
{
    PutMarker(w, kJpegSOS);
    PutLength(w, colour ? kSosColourBytes : kSosGrayBytes);
    if (colour) {
        w.PutByte(3);
        w.PutByte(0x01);  // component 1: DC table 0, AC table 0
        w.PutByte(0x00);
        w.PutByte(0x02);  // component 2: DC table 1, AC table 1
        w.PutByte(0x11);
        w.PutByte(0x03);  // component 3: DC table 1, AC table 1
        w.PutByte(0x11);
    } else {
        w.PutByte(1);
        w.PutByte(0x01);
        w.PutByte(0x00);
    }
    w.PutByte(0x00);  // spectral selection start
    // Coefficients 0 to 63 go in a single scan, as baseline JPEG requires.
    w.PutByte(0x3F);  // spectral selection end
    w.PutByte(0x00);  // successive approximation
}

}  // namespace

bool AVGetJFIFHeaderSize(BYTE samplingMode, BYTE bits, int* size, bool restartMarkers, const std::string& make,
                         const std::string& model)
{
    if (size == nullptr) return false;
    const ExifSegment exif = BuildExifSegment(make, model);
    if (exif.totalLength == 0) return false;
    *size = static_cast<int>(HeaderSize(samplingMode, bits, restartMarkers, exif.totalLength));
    return true;
}

// Clamps instead of truncating: 70000 lines become 65535, where a bare cast would leave 4464.
WORD JpegFrameHeight(DWORD sideLines) { return sideLines > 0xFFFF ? WORD{0xFFFF} : static_cast<WORD>(sideLines); }

bool WriteJFIFHeader(BYTE* out, size_t outCapacity, BYTE samplingMode, BYTE bits, WORD width, DWORD sideLines,
                     WORD xRes, WORD yRes, const BYTE* luminance, const BYTE* chrominance, bool restartMarkers,
                     const std::string& make, const std::string& model)
{
    const bool twoTables = HasChrominanceTables(bits);
    if (out == nullptr || luminance == nullptr || (twoTables && chrominance == nullptr)) return false;
    const ExifSegment exif = BuildExifSegment(make, model);
    if (exif.totalLength == 0) return false;
    const size_t size = HeaderSize(samplingMode, bits, restartMarkers, exif.totalLength);
    // Tested before the first write, so a buffer that is too short stays untouched.
    if (size > outCapacity) return false;

    // The cursor is bounded by the computed size, not the capacity, so segments longer than
    // planned show up as an overflow.
    JpegSegmentWriter w(out, size);
    PutMarker(w, kJpegSOI);
    PutApp0(w, xRes, yRes);
    PutApp1(w, exif);
    PutDqt(w, 0x00, luminance);
    if (twoTables) PutDqt(w, 0x01, chrominance);
    if (restartMarkers) PutDri(w);
    PutSof0(w, twoTables && IsColourSampling(samplingMode), samplingMode, JpegFrameHeight(sideLines), width);
    const auto& huffman = StandardHuffmanTables();
    PutDht(w, huffman[0]);
    PutDht(w, huffman[1]);
    if (twoTables) {
        PutDht(w, huffman[2]);
        PutDht(w, huffman[3]);
    }
    PutSos(w, IsColourSampling(samplingMode));
    // Overflow reveals a header longer than the sum, and the count reveals a shorter one.
    return !w.Overflowed() && w.Written() == size;
}
