// raw_Read over the real J82LD, a served simulated J82 and the real
// raster-buffer components, as a client sees it: duplex JPEG batches read at
// the page level and at the batch level, every image decoding, the blocks
// and the metadata buffer accounted for byte by byte.
#include <cstring>
#include <filesystem>
#include <map>
#include <tuple>

#include "hal/api/hal_control_codes.h"
#include "hal/service/pyr_hal_scanner.h"
#include "platform/files/modules.h"
#include "platform/files/windows_path.h"
#include "platform/sync/sync.h"
#include "sim/engine/feeder_control.h"
#include "sim/installed_device.h"
#include "support/devices/device_online_event.h"
#include "support/utilities/program_folders.h"
#include "support/xml/msxml6_store_stl.h"
#include "tests/common/jpeg/libjpeg_codec.h"
#include "tests/common/program_folder.h"
#include "tests/common/rasterbuffers/raster_buffers_server.h"
#include "tests/common/scoped_time_scale.h"
#include "tests/hal_service/real_driver_fixture.h"
#include "tools/j82-scan/scan_options.h"

namespace j82test {
namespace {

uint64_t Field64(const BYTE* p)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

struct ClientBlock {
    LONG fill = 0;
    LONG boundary = 0;
    LONG side = -1;
    LONG page = -1;
    LONG image = -1;
    std::vector<BYTE> bytes;
};

class RealDriverRead : public RealDriverFixture<testing::Test> {
protected:
    void ReleaseBuffers() override { m_meta.Release(); }

    static j82scan::ScanOptions DuplexColourJpeg()
    {
        j82scan::ScanOptions options;
        options.source = j82scan::ScanOptions::Source::Duplex;
        options.mode = j82scan::ScanOptions::Mode::Color;
        options.resolution = 200;
        options.jpeg = true;
        return options;
    }

    // Process id, open, the settings (duplex colour JPEG unless others are
    // given), raster blocks, lock: the buffer's name.
    std::u16string Prepare(LONG blockSize, LONG blockCount, const j82scan::ScanOptions& options = DuplexColourJpeg())
    {
        std::u16string settings = OpenAsClient();
        std::string problem;
        EXPECT_TRUE(j82scan::ApplyScanOptions(settings, options, problem)) << problem;
        EXPECT_EQ(Control(PYRHAL_CC_SET_CURRENT, settings), S_OK);

        BSTR allocated = nullptr;
        const std::u16string allocate =
            u"<Allocate><MemSize>" + platform::Widen(std::to_string(blockSize * blockCount)) +
            u"</MemSize><BlockSize>" + platform::Widen(std::to_string(blockSize)) + u"</BlockSize></Allocate>";
        EXPECT_EQ(Control(PYRHAL_CC_ALLOCATE_RBLOCKS, allocate, &allocated), S_OK);
        MSXML6StoreSTL store;
        std::u16string name;
        EXPECT_TRUE(allocated != nullptr && store.ParseXML(allocated) && store.SeekRootNode() &&
                    store.GetString(u"/Buffer/Name", name));
        SysFreeString(allocated);

        // The client's metadata buffer.
        m_meta = Make<IVBuffer>(CLSID_VBuffer);
        CComBSTR metaName(u"HalMeta");
        EXPECT_TRUE(m_meta && m_meta->Create(4 << 20, metaName) == S_OK);

        LONG status = 0;
        EXPECT_EQ(m_scanner->raw_LockScanner(static_cast<LONG>(GetCurrentProcessId()), &status, 10000), S_OK);
        return name;
    }

    // Reads into the client's buffers, the metadata buffer cleared first.
    HRESULT Read(const std::u16string& raster, LONG level)
    {
        BYTE* view = nullptr;
        LONGLONG size = 0;
        m_meta->GetSize(&size);
        if (m_meta->Map(0, 0, &view) == S_OK) {
            std::memset(view, 0, static_cast<size_t>(size));
            m_meta->Unmap(view);
        }
        BSTR rasterName = SysAllocString(raster.c_str());
        BSTR metaName = SysAllocString(u"HalMeta");
        const HRESULT hr = m_scanner->raw_Read(rasterName, metaName, level);
        SysFreeString(rasterName);
        SysFreeString(metaName);
        return hr;
    }

    // The blocks one call filled, walked by a block set of the client's own
    // over the same buffer, up to the block that carries the call's level.
    std::vector<ClientBlock> FilledBlocks(const std::u16string& raster, LONG level)
    {
        std::vector<ClientBlock> blocks;
        CComPtr<IVBuffer> buffer = Make<IVBuffer>(CLSID_VBuffer);
        CComPtr<IRasterBlocks> set = Make<IRasterBlocks>(CLSID_RasterBlocks);
        if (!buffer || !set) return blocks;
        CComBSTR name(raster.c_str());
        EXPECT_EQ(buffer->Open(name), S_OK);
        EXPECT_EQ(set->AttachBuffer(buffer), S_OK);
        CComQIPtr<IRasterBlockDescriptor> description(set);
        for (HRESULT hr = set->FirstBlock(); hr == S_OK; hr = set->NextBlock()) {
            ClientBlock block;
            set->GetFillLevel(&block.fill);
            set->GetBoundary(&block.boundary);
            description->GetSide(&block.side);
            description->GetPage(&block.page);
            description->GetImage(&block.image);
            BYTE* part = nullptr;
            if (block.fill > 0 && set->MapBlockPart(0, block.fill, &part) == S_OK) {
                block.bytes.assign(part, part + block.fill);
                set->ReleaseBlockPart(part);
            }
            blocks.push_back(std::move(block));
            if (blocks.back().boundary >= level) break;
        }
        return blocks;
    }

    // Checks the metadata buffer's record against the blocks the call
    // filled: every byte from the header to the background's end.
    void CheckMetadata(const std::vector<ClientBlock>& blocks, bool withBackground)
    {
        CComPtr<IVBuffer> meta = Make<IVBuffer>(CLSID_VBuffer);
        CComBSTR name(u"HalMeta");
        ASSERT_EQ(meta->Open(name), S_OK);
        BYTE* view = nullptr;
        ASSERT_EQ(meta->Map(0, 0, &view), S_OK);
        const uint64_t textOffset = Field64(view), textLength = Field64(view + 8);
        const uint64_t backgroundOffset = Field64(view + 16), backgroundLength = Field64(view + 24);
        EXPECT_EQ(textOffset, 40u);
        EXPECT_EQ(backgroundOffset, 40 + textLength);
        EXPECT_EQ(Field64(view + 32), 2u);  // duplex
        ASSERT_GE(textLength, 2u);
        ASSERT_EQ(textLength % 2, 0u);
        std::u16string text;
        for (uint64_t i = 0; i + 2 < textLength; i += 2)
            text += static_cast<char16_t>(view[textOffset + i] | (view[textOffset + i + 1] << 8));
        EXPECT_EQ(view[textOffset + textLength - 2], 0);
        EXPECT_EQ(view[textOffset + textLength - 1], 0);
        EXPECT_EQ(text.find(u'\0'), std::u16string::npos);
        // One result document a chunk, one chunk a block here, each with the
        // side of its block.
        MSXML6StoreSTL store;
        ASSERT_TRUE(store.ParseXML(text.c_str()) && store.SeekRootNode());
        for (size_t i = 0; i < blocks.size(); ++i) {
            const std::u16string path = u"/Operation/Result[" + platform::Widen(std::to_string(i + 1)) + u"]";
            std::u16string side;
            EXPECT_TRUE(store.GetString((path + u"/Address/Side").c_str(), side)) << i;
            EXPECT_EQ(side, blocks[i].side == 0 ? u"Front" : u"Back") << i;
        }
        std::u16string extra;
        EXPECT_FALSE(store.GetString(
            (u"/Operation/Result[" + platform::Widen(std::to_string(blocks.size() + 1)) + u"]").c_str(), extra));
        // The scanner's background comes with the batch's first read.
        EXPECT_EQ(backgroundLength > 0, withBackground);
        LONGLONG size = 0;
        meta->GetSize(&size);
        for (uint64_t i = backgroundOffset + backgroundLength; i < static_cast<uint64_t>(size); ++i)
            ASSERT_EQ(view[i], 0) << "byte " << i << " past the record";
        meta->Unmap(view);
    }

    // Every image of the blocks, by image number and side, decodes.
    void CheckImagesDecode(const std::vector<ClientBlock>& blocks, size_t images)
    {
        std::map<std::tuple<LONG, LONG, LONG>, Bytes> streams;
        for (const ClientBlock& block : blocks) {
            Bytes& stream = streams[{block.page, block.image, block.side}];
            stream.insert(stream.end(), block.bytes.begin(), block.bytes.end());
        }
        EXPECT_EQ(streams.size(), images);
        for (const auto& [key, stream] : streams) {
            const DecodeResult decoded = DecodeWithLibjpeg(stream);
            EXPECT_TRUE(decoded.ok) << "page " << std::get<0>(key) << " side " << std::get<2>(key) << ": "
                                    << decoded.error;
            EXPECT_EQ(decoded.components, 3);
        }
    }

    // Closes the scanner and makes a fresh scanner object, for another
    // Prepare.
    void StartOver()
    {
        Control(PYRHAL_CC_CLOSE);
        m_scanner.reset();
        m_meta.Release();
        m_scanner = std::make_unique<CPYRHALScanner>(&m_parent, m_device.InterfacePath(), u"J82LD.dll", u"", false);
        ASSERT_TRUE(m_scanner->HasDriver());
    }

    CComPtr<IVBuffer> m_meta;
};

TEST_F(RealDriverRead, ADuplexJpegBatchReadPageByPage)
{
    const std::u16string raster = Prepare(0x40000, 48);
    sim::FeederControl feeder(m_device.Engine());
    feeder.Empty();
    feeder.LoadTestSheets(2);
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        ASSERT_EQ(Read(raster, 3), S_OK);
        const std::vector<ClientBlock> blocks = FilledBlocks(raster, 3);
        ASSERT_FALSE(blocks.empty());
        EXPECT_EQ(blocks.back().boundary, page == 1 ? 3 : 6);
        for (const ClientBlock& block : blocks) EXPECT_TRUE(block.side == 0 || block.side == 1);
        CheckImagesDecode(blocks, 2);
        CheckMetadata(blocks, page == 1);
    }
}

TEST_F(RealDriverRead, ADuplexJpegBatchReadWhole)
{
    const std::u16string raster = Prepare(0x40000, 64);
    sim::FeederControl feeder(m_device.Engine());
    feeder.Empty();
    feeder.LoadTestSheets(2);
    ASSERT_EQ(Read(raster, 6), S_OK);
    const std::vector<ClientBlock> blocks = FilledBlocks(raster, 6);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.back().boundary, 6);
    CheckImagesDecode(blocks, 4);
    CheckMetadata(blocks, true);
}

// A simplex side fills block after block: whatever room a block has left
// when the driver's last chunk ended (0, 1, 2, 63, 64, 65 or 66 bytes, and
// raw lines that do not divide the block), the side goes on in the next
// block, and the bytes are the same whatever the block size.
TEST_F(RealDriverRead, ASimplexSideGoesOnInTheNextBlockWhateverRoomTheLastChunkLeft)
{
    struct Format {
        const char* name;
        j82scan::ScanOptions::Mode mode;
        bool jpeg;
    };
    const Format formats[] = {
        {"gray JPEG", j82scan::ScanOptions::Mode::Gray, true},
        {"colour JPEG", j82scan::ScanOptions::Mode::Color, true},
        {"gray raw", j82scan::ScanOptions::Mode::Gray, false},
    };
    // JPEG data comes in 64-byte units: a block of 64 k + r bytes leaves
    // r bytes (r of 2 to 65), 64 (r = 0) or 65 (r = 1) after its last
    // full chunk. A grey line at 200 dpi is 1728 bytes, which divides none.
    constexpr LONG kBase = 8192;
    const LONG extras[] = {0, 1, 2, 63, 64, 65, 66};
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        j82scan::ScanOptions options;
        options.source = j82scan::ScanOptions::Source::Simplex;
        options.mode = format.mode;
        options.resolution = 200;
        options.jpeg = format.jpeg;
        Bytes reference;
        for (const LONG extra : extras) {
            SCOPED_TRACE(kBase + extra);
            StartOver();
            const std::u16string raster = Prepare(kBase + extra, 100, options);
            sim::FeederControl feeder(m_device.Engine());
            feeder.Empty();
            sim::Sheet sheet;
            sheet.number = 1;
            sheet.lengthMils = 1000;  // 200 lines
            feeder.Load(sheet);
            ASSERT_EQ(Read(raster, 6), S_OK);
            const std::vector<ClientBlock> blocks = FilledBlocks(raster, 6);
            ASSERT_GT(blocks.size(), 2u) << "the side fits one block";
            EXPECT_EQ(blocks.back().boundary, 6);
            Bytes side;
            for (const ClientBlock& block : blocks) {
                EXPECT_EQ(block.side, 0);
                EXPECT_GT(block.fill, 0);
                EXPECT_LE(block.fill, kBase + extra);
                side.insert(side.end(), block.bytes.begin(), block.bytes.end());
            }
            if (format.jpeg) {
                const DecodeResult decoded = DecodeWithLibjpeg(side);
                EXPECT_TRUE(decoded.ok) << decoded.error;
            }
            if (reference.empty()) reference = side;
            EXPECT_TRUE(side == reference) << side.size() << " bytes, " << reference.size() << " with the first size";
        }
    }
}

}  // namespace
}  // namespace j82test
