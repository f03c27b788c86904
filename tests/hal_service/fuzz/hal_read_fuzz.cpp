// libFuzzer target: raw_Read of a locked HAL scanner object over the fake
// driver, whose Read answers each chunk with arbitrary bytes, sizes,
// boundaries and metadata or error documents, into raster blocks and a
// metadata buffer of arbitrary sizes (the raster-buffer doubles). Whatever
// the documents say, nothing may crash, leak or overflow: the driver is
// never offered more than the free part of a block, no block is filled
// beyond its size, every mapped part and view is given back, the result is
// one the read answers, and a metadata buffer that was written holds a
// header whose lengths fit it.
//
// Input: a header (level, switches, block layout, buffer sizes, the
// background the driver hands out), then per chunk its fields (ReadChunk).
// J82_FUZZ_WRITE_SEEDS=<folder> writes the seed inputs there and ends.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "driver/api/lld_control_codes.h"
#include "hal/api/hal_control_codes.h"
#include "hal/api/hal_results.h"
#include "hal/service/pyr_hal_scanner.h"
#include "platform/com/apartments.h"
#include "platform/com/variant.h"
#include "tests/fakes/lld/fake_lld.h"
#include "tests/hal_service/fuzz/fuzz_bytes.h"
#include "tests/hal_service/fuzz/hal_fuzz_setup.h"
#include "tests/hal_service/raster_doubles.h"

namespace {

using hal_fuzz::ByteReader;
using hal_fuzz::ByteWriter;
using hal_fuzz::Require;

constexpr DWORD kClient = 4242;

// Switches: bit 0 the block set answers IRasterBlockInfo, bit 1 the
// metadata buffer is "None", bit 2 the background is handed out.
struct Header {
    std::int8_t level = 6;
    std::uint8_t switches = 1;
    std::uint8_t headerSize = 0;
    std::uint16_t blockSize = 4096;
    std::uint8_t blockCount = 4;
    std::uint16_t metaSize = 16384;
    std::vector<std::uint8_t> background;
};

// Flags: bit 0 the read fails, bit 1 a boundary is written, bit 2 the
// driver claims a size of its own.
struct ChunkSpec {
    std::uint8_t flags = 2;
    std::uint32_t boundary = 1;
    std::uint16_t bytes = 0;
    std::uint32_t claimed = 0;
    std::u16string meta;
};

Header ReadHeader(ByteReader& r)
{
    Header h;
    h.level = static_cast<std::int8_t>(r.U8());
    h.switches = r.U8();
    h.headerSize = r.U8();
    h.blockSize = static_cast<std::uint16_t>(1 + r.U16() % 16384);
    h.blockCount = static_cast<std::uint8_t>(1 + r.U8() % 8);
    h.metaSize = r.U16();
    if ((h.switches & 4) != 0) h.background = r.Bytes();
    return h;
}

void WriteHeader(ByteWriter& w, const Header& h)
{
    w.U8(static_cast<std::uint8_t>(h.level)).U8(h.switches).U8(h.headerSize);
    w.U16(static_cast<std::uint16_t>(h.blockSize - 1)).U8(static_cast<std::uint8_t>(h.blockCount - 1)).U16(h.metaSize);
    if ((h.switches & 4) != 0) w.Bytes(h.background);
}

ChunkSpec ReadChunk(ByteReader& r)
{
    ChunkSpec c;
    c.flags = r.U8();
    c.boundary = r.U32();
    c.bytes = r.U16();
    if ((c.flags & 4) != 0) c.claimed = r.U32();
    c.meta = r.Text();
    return c;
}

void WriteChunk(ByteWriter& w, const ChunkSpec& c)
{
    w.U8(c.flags).U32(c.boundary).U16(c.bytes);
    if ((c.flags & 4) != 0) w.U32(c.claimed);
    w.Text(c.meta);
}

std::uint64_t Field(const std::vector<BYTE>& bytes, size_t at)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<size_t>(i)];
    return value;
}

HRESULT Control(CPYRHALScanner& scanner, LONG code, VARIANT in = {})
{
    BSTR out = nullptr;
    VARIANT outVariant{};
    const HRESULT hr = scanner.raw_Control(code, nullptr, &out, &in, &outVariant);
    SysFreeString(out);
    VariantClear(&outVariant);
    return hr;
}

hal_fuzz::CountingParent g_parent;

void RunRead(const Header& h, const std::vector<ChunkSpec>& chunks)
{
    fake_lld::Reset();
    std::vector<fake_lld::ReadStep> steps;
    for (const ChunkSpec& c : chunks) {
        fake_lld::ReadStep step;
        step.succeed = (c.flags & 1) == 0;
        step.data.assign(c.bytes, 0x5A);
        step.meta = c.meta;
        if ((c.flags & 2) != 0) step.boundary = c.boundary;
        if ((c.flags & 4) != 0) step.sizeReported = c.claimed;
        steps.push_back(std::move(step));
    }
    fake_lld::QueueReads(steps);
    if ((h.switches & 4) != 0) {
        fake_lld::ControlAnswer background;
        background.bufOut = h.background;
        fake_lld::SetAnswer(PYRLLD_CC_GET_BACKGROUND_DATA, background);
    }

    hal_doubles::RegisteredDoubles doubles((h.switches & 1) != 0, h.headerSize);
    auto raster = hal_doubles::CreateBlockBuffer(u"Raster", h.blockSize, h.blockCount);
    auto meta = hal_doubles::CreateBuffer(u"Meta", h.metaSize);
    auto scanner = std::make_unique<CPYRHALScanner>(&g_parent, hal_fuzz::kSymbolicName, u"J82LD.dll", u"", false);
    VARIANT pid{};
    pid.vt = VT_UI4;
    pid.ulVal = kClient;
    Require(Control(*scanner, PYRHAL_CC_SET_PROCESS_ID, pid) == S_OK);
    Require(Control(*scanner, PYRHAL_CC_OPEN) == S_OK);
    LONG status = 0;
    Require(scanner->raw_LockScanner(static_cast<LONG>(kClient), &status, 5000) == S_OK);

    const bool metaNone = (h.switches & 2) != 0;
    BSTR rasterName = SysAllocString(u"Raster");
    BSTR metaName = SysAllocString(metaNone ? u"None" : u"Meta");
    const HRESULT hr = scanner->raw_Read(rasterName, metaName, h.level);
    SysFreeString(rasterName);
    SysFreeString(metaName);

    Require(hr == S_OK || hr == E_FAIL || hr == E_OUTOFMEMORY || hr == kHalUnknownLevel ||
            hr == HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    if (h.level < 1 || h.level > 6) Require(hr == kHalUnknownLevel && fake_lld::ReadCalls().empty());
    for (const fake_lld::ReadCall& call : fake_lld::ReadCalls()) Require(call.bufferSize <= h.blockSize);
    for (const hal_doubles::Block& block : raster->blocks)
        Require(block.fillLevel >= 0 && block.fillLevel <= static_cast<LONG>(h.blockSize));
    // Block parts go back chunk by chunk; the views of the client's buffers
    // stay while it holds the lock, and go at the unlock.
    Require(raster->outstandingParts == 0 && meta->outstandingParts == 0);
    if (!metaNone && meta->bytes.size() >= 40 && Field(meta->bytes, 0) == 40) {
        const std::uint64_t textLength = Field(meta->bytes, 8);
        const std::uint64_t backgroundOffset = Field(meta->bytes, 16);
        const std::uint64_t backgroundLength = Field(meta->bytes, 24);
        Require(textLength >= 2 && textLength % 2 == 0 && backgroundOffset == 40 + textLength);
        Require(backgroundOffset + backgroundLength <= meta->bytes.size());
        Require(Field(meta->bytes, 32) <= 2);
    }
    Require(scanner->raw_UnlockScanner(&status) == S_OK);
    Require(raster->outstandingViews == 0 && meta->outstandingViews == 0);
    scanner.reset();
    Require(fake_lld::LoadedCount() == 1);
}

// A chunk's metadata document as the driver writes it.
std::u16string Meta(const char16_t* scanMode, const char16_t* side, int lineOffset, int lines, int bytesPerLine,
                    const char16_t* compression = u"None", int linesPerSide = 0, int fromStream = 0, int width = -1)
{
    if (width < 0) width = bytesPerLine / 3;
    auto n = [](int v) {
        std::u16string s;
        for (char c : std::to_string(v)) s += static_cast<char16_t>(c);
        return s;
    };
    std::u16string address = u"<Address><ScanMode>" + std::u16string(scanMode) + u"</ScanMode><Side>" + side +
                             u"</Side><Page>1</Page><Image>1</Image><LineOffset>" + n(lineOffset) +
                             u"</LineOffset><NumberOfLines>" + n(lines) + u"</NumberOfLines>";
    if (linesPerSide != 0) address += u"<LinesPerSide>" + n(linesPerSide) + u"</LinesPerSide>";
    address += u"<SideOrder>0</SideOrder><ImageFromTheStream>" + n(fromStream) + u"</ImageFromTheStream></Address>";
    return u"<Result>" + address + u"<Format><Compression>" + compression +
           u"</Compression><Pixels>RGB</Pixels><Interleave>Pixel</Interleave><LineOrder>TopDown</LineOrder>"
           u"<PixelOrder>LeftRight</PixelOrder><PixelGender>BlackIsZero</PixelGender><BitOrder>MSBFirst</BitOrder>"
           u"<Alignment>1</Alignment><BytesPerLine>" +
           n(bytesPerLine) +
           u"</BytesPerLine><BitsPerPixel>24</BitsPerPixel></Format><ImageDimensions><Left>0</Left>"
           u"<Top>0</Top><Width>" +
           n(width) +
           u"</Width><Length>3508</Length></ImageDimensions><Resolutions><X>300</X><Y>300</Y></Resolutions>"
           u"<EstimateLength>3508</EstimateLength><ImageSize>0</ImageSize><GammaApplied>1</GammaApplied></Result>";
}

void WriteSeeds(const std::string& folder)
{
    auto chunk = [](std::u16string meta, std::uint16_t bytes, std::uint32_t boundary, bool fail = false) {
        ChunkSpec c;
        c.flags = static_cast<std::uint8_t>((fail ? 1 : 0) | 2);
        c.boundary = boundary;
        c.bytes = bytes;
        c.meta = std::move(meta);
        return c;
    };
    auto write = [&](const std::string& name, const Header& h, const std::vector<ChunkSpec>& chunks) {
        ByteWriter w;
        WriteHeader(w, h);
        for (const ChunkSpec& c : chunks) WriteChunk(w, c);
        hal_fuzz::WriteSeed(folder, name, w.Data());
    };
    Header plain;
    write("simplex-two-chunks", plain,
          {chunk(Meta(u"Simplex", u"Front", 0, 4, 300), 1200, 1),
           chunk(Meta(u"Simplex", u"Front", 4, 4, 300), 1200, 6)});
    Header withBackground = plain;
    withBackground.switches = 1 | 4;
    withBackground.background = {1, 2, 3, 4, 5, 6, 7, 8};
    write("background", withBackground, {chunk(Meta(u"Simplex", u"Back", 0, 2, 300, u"None", 0, 1), 600, 6)});
    Header duplex = plain;
    duplex.headerSize = 32;
    duplex.level = 3;
    write("duplex-sides", duplex,
          {chunk(Meta(u"Duplex", u"Front", 0, 2, 300), 600, 1), chunk(Meta(u"Duplex", u"Back", 0, 2, 300), 600, 2),
           chunk(Meta(u"Duplex", u"Front", 2, 2, 300), 600, 3)});
    write("duplex-both", plain,
          {chunk(Meta(u"Duplex", u"Both", 0, 4, 300, u"None", 2), 2400, 1),
           chunk(Meta(u"Duplex", u"Both", 4, 4, 300, u"None", 2), 2400, 6)});
    write("jpeg-stream", plain,
          {chunk(Meta(u"Simplex", u"Front", 0, 0, 0, u"JPG"), 4000, 1),
           chunk(Meta(u"Simplex", u"Front", 0, 0, 0, u"JPG"), 900, 3)});
    write("no-data", plain, {chunk(fake_lld::ErrorDocument(77, u"No data"), 0, 1, true)});
    write("double-feed", plain,
          {chunk(Meta(u"Simplex", u"Front", 0, 4, 300), 1200, 1),
           chunk(fake_lld::ErrorDocument(70, u"Double feed detected"), 0, 3, true)});
    write("failure-unparsable", plain, {chunk(u"<Result><ErrorCode>0x8004", 0, 6, true)});
    Header smallMeta = plain;
    smallMeta.metaSize = 64;
    write("metadata-buffer-too-small", smallMeta, {chunk(Meta(u"Simplex", u"Front", 0, 4, 300), 1200, 6)});
    // Numbers at the edge of their range: a line pair, a line from width
    // and depth, a duplex line, line counts that add up past the range.
    write("line-pair-overflow", plain,
          {chunk(Meta(u"Duplex", u"Both", 0, 4, 2000000000, u"None", 2), 100, 1),
           chunk(Meta(u"Duplex", u"Both", 4, 4, 300), 100, 6)});
    write("line-from-width-overflow", plain,
          {chunk(Meta(u"Simplex", u"Front", 0, 4, 0, u"None", 0, 0, 2000000000), 100, 1),
           chunk(Meta(u"Simplex", u"Front", 4, 4, 300), 100, 6)});
    write("duplex-line-overflow", plain,
          {chunk(Meta(u"Duplex", u"Front", 0, 4, 2000000000), 100, 1),
           chunk(Meta(u"Duplex", u"Back", 0, 4, 300), 100, 6)});
    write("line-count-overflow", plain,
          {chunk(Meta(u"Simplex", u"Front", 0, 2147483647, 300), 100, 1),
           chunk(Meta(u"Simplex", u"Front", 0, 2147483647, 300), 100, 6)});
    Header metaNone = plain;
    metaNone.switches = 2;
    metaNone.level = 1;
    write("meta-none-level-1", metaNone, {chunk(Meta(u"Simplex", u"Front", 0, 4, 300), 1200, 1)});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const std::string folder = hal_fuzz::SeedFolder(); !folder.empty()) {
        WriteSeeds(folder);
        std::exit(0);
    }
    hal_fuzz::PrepareRootWithFakeDriver();
    Require(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ByteReader reader(data, size);
    const Header header = ReadHeader(reader);
    std::vector<ChunkSpec> chunks;
    while (!reader.AtEnd() && chunks.size() < 16) chunks.push_back(ReadChunk(reader));
    RunRead(header, chunks);
    Require(hal_doubles::LiveObjects() == 0);
    return 0;
}
