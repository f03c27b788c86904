/*
 * Builds the text by walking the set with FirstBlock and NextBlock, reading each current block
 * through the set and through its descriptor interface. Both sides' data follow, front before
 * back. A failed read gives up the whole text, so a caller does not get a partial report.
 */
#include "tests/rasterbuffers/block_report.h"

#include <cstdio>
#include <vector>

#include "rasterbuffers/descriptor_fields.h"

namespace j82test {

namespace {

std::string Hex(const BYTE* bytes, LONG count)
{
    std::string text;
    // Two digits and the terminator fit; a byte of 10 becomes "0A".
    char two[4];
    for (LONG i = 0; i < count; ++i) {
        std::snprintf(two, sizeof two, "%02X", bytes[i]);
        text += two;
    }
    return text;
}

bool DescribeSideData(IRasterBlocks* set, bool front, std::string& text)
{
    LONG size = 0;
    if (FAILED(front ? set->GetFrontDataSize(&size) : set->GetBackDataSize(&size))) return false;
    // One extra byte keeps the buffer non-empty when the size is 0, so data() points at real
    // storage.
    std::vector<BYTE> bytes(static_cast<size_t>(size) + 1);
    LONG copied = 0;
    if (FAILED(front ? set->GetFrontData(bytes.data(), size, &copied) : set->GetBackData(bytes.data(), size, &copied)))
        return false;
    text += std::string(front ? "front " : "back ") + Hex(bytes.data(), copied) + "\n";
    return true;
}

}  // namespace

std::string DescribeBlocks(IRasterBlocks* set)
{
    // The descriptor comes from the set itself and is queried once; its values are read again for
    // each block.
    IRasterBlockDescriptor* descriptor = nullptr;
    if (FAILED(set->QueryInterface(IID_IRasterBlockDescriptor, reinterpret_cast<void**>(&descriptor)))) return {};
    std::string text;
    bool ok = true;
    for (HRESULT step = set->FirstBlock(); ok && step == S_OK; step = set->NextBlock()) {
        LONG index = -1;
        LONG fill = -1;
        rasterbuffers::DescriptorValues values{};
        BYTE* part = nullptr;
        ok = SUCCEEDED(set->GetCurrentBlock(&index)) && SUCCEEDED(set->GetFillLevel(&fill)) &&
             SUCCEEDED(rasterbuffers::ReadDescriptor(descriptor, values));
        if (!ok) break;
        text += "block " + std::to_string(index) + " fill " + std::to_string(fill) + " values";
        // Joined by append: a literal + temporary string draws a false
        // -Wrestrict from g++ 12 at -O2 and above.
        for (LONG v : values) text.append(" ").append(std::to_string(v));
        // An empty block has no bytes to map and its line ends after the values.
        if (fill > 0) {
            ok = SUCCEEDED(set->MapBlockPart(0, fill, &part));
            if (!ok) break;
            // Hex copies the bytes into the text before the mapped part is released.
            text += " bytes " + Hex(part, fill);
            set->ReleaseBlockPart(part);
        }
        text += "\n";
    }
    // Failures inside the loop leave it by break, so the reference is released on every path.
    descriptor->Release();
    if (!ok || !DescribeSideData(set, true, text) || !DescribeSideData(set, false, text)) return {};
    return text;
}

}  // namespace j82test
