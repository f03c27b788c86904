#include "driver/jpeg/exif_segment.h"

namespace {

void PutWordBE(std::vector<BYTE>& out, WORD value)
{
    out.push_back(static_cast<BYTE>(value >> 8));
    out.push_back(static_cast<BYTE>(value & 0xFF));
}

void PutDwordBE(std::vector<BYTE>& out, DWORD value)
{
    out.push_back(static_cast<BYTE>(value >> 24));
    out.push_back(static_cast<BYTE>((value >> 16) & 0xFF));
    out.push_back(static_cast<BYTE>((value >> 8) & 0xFF));
    out.push_back(static_cast<BYTE>(value & 0xFF));
}

void PutAsciiEntry(std::vector<BYTE>& out, WORD tag, size_t count, size_t valueOffset)
{
    PutWordBE(out, tag);
    PutWordBE(out, kTiffTypeAscii);
    PutDwordBE(out, static_cast<DWORD>(count));
    PutDwordBE(out, static_cast<DWORD>(valueOffset));
}

// The string, its terminating zero and zero fill up to its area.
void PutString(std::vector<BYTE>& out, const std::string& text)
{
    const size_t area = ExifStringArea(text.size());
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), area - text.size(), 0);
}

}  // namespace

ExifSegment BuildExifSegment(const std::string& make, const std::string& model)
{
    ExifSegment segment;
    if (make.size() > kLargestApp1Payload || model.size() > kLargestApp1Payload) return segment;
    const size_t makeArea = ExifStringArea(make.size());
    const size_t modelArea = ExifStringArea(model.size());
    const size_t total = kExifFixedBytes + makeArea + modelArea;
    if (total > kLargestApp1Payload) return segment;

    // Value offsets count from the TIFF header, which starts after "Exif\0\0".
    const size_t makeOffset = kExifFixedBytes - kExifIdentifierBytes;
    const size_t modelOffset = makeOffset + makeArea;

    std::vector<BYTE>& out = segment.data;
    out.reserve(total);
    // Exif identifier.
    out.insert(out.end(), {'E', 'x', 'i', 'f', 0x00, 0x00});
    // TIFF header, big-endian ("MM"), magic 42, IFD0 right behind the header.
    out.insert(out.end(), {'M', 'M'});
    PutWordBE(out, 0x002A);
    PutDwordBE(out, static_cast<DWORD>(kTiffHeaderBytes));
    // IFD0: two entries and no further IFD.
    PutWordBE(out, kExifEntryCount);
    PutAsciiEntry(out, kTiffTagMake, make.size() + 1, makeOffset);
    PutAsciiEntry(out, kTiffTagModel, model.size() + 1, modelOffset);
    PutDwordBE(out, 0);
    // String area.
    PutString(out, make);
    PutString(out, model);

    segment.entryCount = kExifEntryCount;
    segment.totalLength = out.size();
    segment.stringAreaLength = makeArea + modelArea;
    return segment;
}
