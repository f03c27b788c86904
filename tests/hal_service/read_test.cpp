// raw_Read over the fake driver and the raster-buffer doubles: blocks filled
// and described chunk by chunk, the boundary levels, the driver's failures
// and the metadata buffer.
#include <cstring>
#include <functional>

#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_result_codes.h"
#include "hal/api/hal_results.h"
#include "support/xml/msxml6_store_stl.h"
#include "tests/hal_service/hal_fixture.h"
#include "tests/hal_service/raster_doubles.h"

namespace j82test {
namespace {

using fake_lld::CallsOf;
using hal_doubles::Buffer;

uint64_t Field(const std::vector<BYTE>& bytes, size_t at)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes.at(at + static_cast<size_t>(i));
    return value;
}

// What a client finds in its metadata buffer.
struct MetaRecord {
    uint64_t textOffset = 0, textLength = 0, backgroundOffset = 0, backgroundLength = 0, sideCode = 0;
    std::u16string text;
    std::vector<BYTE> background;
};

MetaRecord ReadRecord(const Buffer& buffer)
{
    MetaRecord r;
    const std::vector<BYTE>& b = buffer.bytes;
    r.textOffset = Field(b, 0);
    r.textLength = Field(b, 8);
    r.backgroundOffset = Field(b, 16);
    r.backgroundLength = Field(b, 24);
    r.sideCode = Field(b, 32);
    for (uint64_t i = 0; i + 2 < r.textLength; i += 2) {
        const size_t at = static_cast<size_t>(r.textOffset + i);
        r.text += static_cast<char16_t>(b.at(at) | (b.at(at + 1) << 8));
    }
    const size_t from = static_cast<size_t>(r.backgroundOffset);
    r.background.assign(b.begin() + static_cast<std::ptrdiff_t>(from),
                        b.begin() + static_cast<std::ptrdiff_t>(from + r.backgroundLength));
    return r;
}

class HalRead : public HalScannerTest {
protected:
    void SetUp() override
    {
        HalScannerTest::SetUp();
        m_doubles.emplace(m_withBlockInfo, m_headerSize);
        m_raster = hal_doubles::CreateBlockBuffer(u"Raster", 1000, 4);
        m_meta = hal_doubles::CreateBuffer(u"Meta", 16384);
        m_scanner = MakeScanner();
        OpenAndLock(*m_scanner);
        fake_lld::ClearCalls();
    }
    void TearDown() override
    {
        LONG status = 0;
        m_scanner->raw_UnlockScanner(&status);
        m_scanner.reset();
        m_doubles.reset();
        EXPECT_EQ(hal_doubles::LiveObjects(), 0);
        HalScannerTest::TearDown();
    }

    HRESULT Read(LONG level, const char16_t* metaName = u"Meta")
    {
        BSTR raster = SysAllocString(u"Raster");
        BSTR meta = SysAllocString(metaName);
        const HRESULT hr = m_scanner->raw_Read(raster, meta, level);
        SysFreeString(raster);
        SysFreeString(meta);
        return hr;
    }
    const hal_doubles::Block& BlockAt(size_t i) const { return m_raster->blocks.at(i); }

    bool m_withBlockInfo = true;
    LONG m_headerSize = 0;
    std::optional<hal_doubles::RegisteredDoubles> m_doubles;
    std::shared_ptr<Buffer> m_raster;
    std::shared_ptr<Buffer> m_meta;
    std::unique_ptr<CPYRHALScanner> m_scanner;
};

TEST_F(HalRead, UnknownLevelsAndAnUnlockedObjectAreRefusedBeforeTheDriver)
{
    fake_lld::QueueReads({Chunk(10, {}, 6)});
    EXPECT_EQ(Read(0), kHalUnknownLevel);
    EXPECT_EQ(Read(7), kHalUnknownLevel);
    EXPECT_EQ(Read(-1), kHalUnknownLevel);
    LONG status = 0;
    ASSERT_EQ(m_scanner->raw_UnlockScanner(&status), S_OK);
    EXPECT_EQ(Read(6), kHalNotLocked);
    EXPECT_TRUE(fake_lld::ReadCalls().empty());
    EXPECT_FALSE(BlockAt(0).walked);
}

TEST_F(HalRead, ChunksFillTheBlockAndTheMetadataBufferHoldsTheDocumentsAndTheBackground)
{
    ChunkMeta first;
    first.imageFromTheStream = 1;
    first.numberOfLines = 2;
    ChunkMeta second = first;
    second.lineOffset = 2;
    second.numberOfLines = 3;
    fake_lld::QueueReads({Chunk(200, first, 1, 0x11), Chunk(300, second, 6, 0x22)});
    fake_lld::ControlAnswer background;
    background.bufOut = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4};
    fake_lld::SetAnswer(PYRLLD_CC_GET_BACKGROUND_DATA, background);

    EXPECT_EQ(Read(6), S_OK);

    // Both chunks in the first block, one after the other.
    const auto reads = fake_lld::ReadCalls();
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].bufferSize, 1000u);
    EXPECT_EQ(reads[1].bufferSize, 800u);
    EXPECT_EQ(reads[0].handle, reinterpret_cast<void*>(fake_lld::kHandle));
    for (const auto& read : reads) {
        EXPECT_TRUE(read.metaWasNull);
        EXPECT_EQ(read.boundaryOnEntry, 1u);
    }
    EXPECT_EQ(m_raster->bytes[0], 0x11);
    EXPECT_EQ(m_raster->bytes[199], 0x11);
    EXPECT_EQ(m_raster->bytes[200], 0x22);
    EXPECT_EQ(m_raster->bytes[499], 0x22);
    EXPECT_EQ(BlockAt(0).fillLevel, 500);
    EXPECT_EQ(BlockAt(0).boundary, 6);
    EXPECT_FALSE(BlockAt(1).walked);
    EXPECT_EQ(m_raster->outstandingParts, 0);
    // The block's description: the chunks' values, their lines added up.
    const hal_doubles::Description& d = BlockAt(0).description;
    EXPECT_EQ(d.lineOffset, 0);
    EXPECT_EQ(d.numberOfLines, 5);
    EXPECT_EQ(d.bytesPerLine, 100);
    EXPECT_EQ(d.xResolution, 300);
    EXPECT_EQ(d.yResolution, 200);
    EXPECT_EQ(d.compression, 0);
    EXPECT_EQ(d.interleave, 0);
    EXPECT_EQ(d.side, 0);

    // The background once: its size, then its bytes.
    const auto fetches = CallsOf(PYRLLD_CC_GET_BACKGROUND_DATA);
    ASSERT_EQ(fetches.size(), 2u);
    EXPECT_FALSE(fetches[0].bufOutGiven);
    EXPECT_EQ(fetches[1].sizeOut, 5u);

    const MetaRecord record = ReadRecord(*m_meta);
    EXPECT_EQ(record.textOffset, 40u);
    EXPECT_EQ(record.textLength, 2 * record.text.size() + 2);
    EXPECT_EQ(record.backgroundOffset, 40 + record.textLength);
    EXPECT_EQ(record.backgroundLength, 5u);
    EXPECT_EQ(record.sideCode, 0u);
    EXPECT_EQ(record.text, u"<Operation>" + MetaDocument(first) + MetaDocument(second) + u"</Operation>");
    EXPECT_EQ(record.background, (std::vector<BYTE>{0xB0, 0xB1, 0xB2, 0xB3, 0xB4}));
    // Nothing past the record.
    const size_t end = static_cast<size_t>(record.backgroundOffset + record.backgroundLength);
    EXPECT_EQ(std::count(m_meta->bytes.begin() + static_cast<std::ptrdiff_t>(end), m_meta->bytes.end(), 0),
              static_cast<std::ptrdiff_t>(m_meta->bytes.size() - end));
}

TEST_F(HalRead, TheSideCodeOfTheFirstResult)
{
    struct Case {
        const char16_t* scanMode;
        const char16_t* side;
        uint64_t code;
    };
    const Case cases[] = {
        {u"Simplex", u"Front", 0},
        {u"Simplex", u"Back", 1},
        {u"Duplex", u"Front", 2},
        {u"Duplex", u"Both", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Narrow(c.scanMode) + " " + platform::Narrow(c.side));
        ChunkMeta meta;
        meta.scanMode = c.scanMode;
        meta.side = c.side;
        fake_lld::QueueReads({Chunk(100, meta, 6)});
        EXPECT_EQ(Read(6), S_OK);
        EXPECT_EQ(ReadRecord(*m_meta).sideCode, c.code);
    }
}

TEST_F(HalRead, BlocksEndFullOrWithLessThanALineOrSixtyFourBytesFree)
{
    ChunkMeta small;
    small.bytesPerLine = 10;
    small.width = 10;
    fake_lld::QueueReads({
        Chunk(1000, {}, 1, 0x01),    // fills block 0
        Chunk(950, small, 1, 0x02),  // block 1 keeps 50 bytes: less than 64
        Chunk(900, {}, 1, 0x03),     // block 2 keeps 100 bytes: one line of 100
        Chunk(40, {}, 1, 0x04),      //   ... and takes another chunk; 60 left
        Chunk(100, {}, 6, 0x05),     // block 3
    });
    EXPECT_EQ(Read(6), S_OK);
    const auto reads = fake_lld::ReadCalls();
    ASSERT_EQ(reads.size(), 5u);
    const size_t sizes[] = {1000, 1000, 1000, 100, 1000};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(reads[i].bufferSize, sizes[i]) << "read " << i;
    const LONG fills[] = {1000, 950, 940, 100};
    const LONG boundaries[] = {1, 1, 1, 6};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(BlockAt(i).fillLevel, fills[i]) << "block " << i;
        EXPECT_EQ(BlockAt(i).boundary, boundaries[i]) << "block " << i;
    }
    EXPECT_EQ(m_raster->bytes[2 * 1000 + 900], 0x04);
}

TEST_F(HalRead, TheLevelSaysWhichBoundaryEndsTheCall)
{
    struct Case {
        LONG level;
        size_t reads;
    };
    // A page of two images, then a second page that ends the batch.
    const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {6, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        fake_lld::Reset();
        fake_lld::QueueReads({Chunk(1000, {}, 1), Chunk(100, {}, 2), Chunk(100, {}, 3), Chunk(100, {}, 6)});
        EXPECT_EQ(Read(c.level), S_OK);
        EXPECT_EQ(fake_lld::ReadCalls().size(), c.reads);
        hal_doubles::CreateBlockBuffer(u"Raster", 1000, 4).swap(m_raster);
    }
}

TEST_F(HalRead, DuplexSidesGoIntoBlocksOfTheirOwnAndTheReserveIsSet)
{
    ChunkMeta front;
    front.scanMode = u"Duplex";
    ChunkMeta back = front;
    back.side = u"Back";
    ChunkMeta both = front;
    both.side = u"Both";
    both.linesPerSide = 1;
    fake_lld::QueueReads({Chunk(100, front, 1), Chunk(100, back, 1), Chunk(200, both, 1), Chunk(200, both, 6)});
    EXPECT_EQ(Read(6), S_OK);
    EXPECT_EQ(BlockAt(0).fillLevel, 100);
    EXPECT_EQ(BlockAt(0).description.side, 0);
    EXPECT_EQ(BlockAt(1).fillLevel, 100);
    EXPECT_EQ(BlockAt(1).description.side, 1);
    // Both halves of a line pair share a block.
    EXPECT_EQ(BlockAt(2).fillLevel, 400);
    EXPECT_EQ(BlockAt(2).description.side, 2);
    EXPECT_FALSE(BlockAt(3).walked);
    // Each one-sided block's end keeps two lines free from then on.
    EXPECT_EQ(m_raster->reserveSizes, (std::vector<LONG>{200, 200}));
}

TEST_F(HalRead, LineSizesAndLineCountsAtTheEdgeOfTheirRangeCloseTheBlockAndStayInRange)
{
    // Numbers of the driver's documents whose products or sums leave the
    // range of a LONG: a line pair, a line worked out from width and depth,
    // a duplex line, and the lines of two chunks added up.
    constexpr int kMost = 2147483647;
    ChunkMeta widePair;
    widePair.scanMode = u"Duplex";
    widePair.side = u"Both";
    widePair.bytesPerLine = 2000000000;
    widePair.linesPerSide = 2;
    ChunkMeta wideFromWidth;
    wideFromWidth.bytesPerLine = 0;
    wideFromWidth.width = 2000000000;
    wideFromWidth.bitsPerPixel = 24;
    ChunkMeta wideDuplexLine;
    wideDuplexLine.scanMode = u"Duplex";
    wideDuplexLine.bytesPerLine = 2000000000;
    for (const ChunkMeta& meta : {widePair, wideFromWidth, wideDuplexLine}) {
        SCOPED_TRACE(platform::Narrow(MetaDocument(meta)));
        fake_lld::Reset();
        hal_doubles::CreateBlockBuffer(u"Raster", 1000, 4).swap(m_raster);
        fake_lld::QueueReads({Chunk(100, meta, 1), Chunk(100, {}, 6)});
        EXPECT_EQ(Read(6), S_OK);
        // No line of that size fits: the block ends with its chunk.
        EXPECT_EQ(BlockAt(0).fillLevel, 100);
        EXPECT_EQ(BlockAt(1).fillLevel, 100);
    }

    fake_lld::Reset();
    hal_doubles::CreateBlockBuffer(u"Raster", 1000, 4).swap(m_raster);
    ChunkMeta manyLines;
    manyLines.bytesPerLine = 1;
    manyLines.width = 1;
    manyLines.numberOfLines = kMost;
    fake_lld::QueueReads({Chunk(100, manyLines, 1), Chunk(100, manyLines, 6)});
    EXPECT_EQ(Read(6), S_OK);
    EXPECT_EQ(BlockAt(0).fillLevel, 200);
    EXPECT_EQ(BlockAt(0).description.numberOfLines, kMost);
}

TEST_F(HalRead, NoDataIsNoErrorAndGivesTheMappedPartBack)
{
    fake_lld::QueueReads({FailedRead(LLD_RESULT_NO_DATA, 6)});
    EXPECT_EQ(Read(6), S_OK);
    EXPECT_EQ(m_raster->outstandingParts, 0);
    EXPECT_EQ(BlockAt(0).description.errorCode, 0);
    EXPECT_EQ(ReadRecord(*m_meta).text, u"<Operation/>");
}

TEST_F(HalRead, ADriverErrorEndsTheCallWithItsCodeInTheBlockAndItsDocumentInTheMetadata)
{
    // The failed read writes no boundary: the block does not keep the
    // page end of the read before.
    fake_lld::QueueReads({Chunk(100, {}, 3), FailedRead(2)});
    EXPECT_EQ(Read(6), E_FAIL);
    const auto reads = fake_lld::ReadCalls();
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[1].boundaryOnEntry, 1u);
    EXPECT_TRUE(reads[1].metaWasNull);
    EXPECT_EQ(BlockAt(0).boundary, 3);
    EXPECT_EQ(BlockAt(1).description.errorCode, 2);
    EXPECT_EQ(BlockAt(1).boundary, 1);
    EXPECT_EQ(m_raster->outstandingParts, 0);
    const MetaRecord record = ReadRecord(*m_meta);
    EXPECT_EQ(record.text,
              u"<Operation>" + MetaDocument({}) + fake_lld::ErrorDocument(2, u"Read failed here") + u"</Operation>");
}

// A background whose bytes cannot be fetched fails the call there: the
// batch does not go on with the next chunk as though it had succeeded.
TEST_F(HalRead, AFailedBackgroundFetchEndsTheCallWithItsError)
{
    ChunkMeta first;
    first.imageFromTheStream = 1;
    fake_lld::QueueReads({Chunk(200, first, 1, 0x11), Chunk(300, {}, 6, 0x22)});
    fake_lld::ControlAnswer size;
    size.bufOut = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4};
    fake_lld::QueueAnswer(PYRLLD_CC_GET_BACKGROUND_DATA, size);
    fake_lld::ControlAnswer failed;
    failed.succeed = false;
    failed.error = fake_lld::ErrorDocument(9, u"No background");
    fake_lld::QueueAnswer(PYRLLD_CC_GET_BACKGROUND_DATA, failed);

    EXPECT_EQ(Read(6), E_FAIL);
    EXPECT_EQ(fake_lld::ReadCalls().size(), 1u);
    EXPECT_EQ(BlockAt(0).fillLevel, 200);
    EXPECT_EQ(BlockAt(0).description.errorCode, 9);
    EXPECT_EQ(m_raster->outstandingParts, 0);
    const MetaRecord record = ReadRecord(*m_meta);
    EXPECT_EQ(record.text,
              u"<Operation>" + MetaDocument(first) + fake_lld::ErrorDocument(9, u"No background") + u"</Operation>");
    EXPECT_EQ(record.backgroundLength, 0u);
}

TEST_F(HalRead, NoneWritesNoMetadataBuffer)
{
    fake_lld::QueueReads({Chunk(100, {}, 6, 0x77)});
    EXPECT_EQ(Read(6, u"None"), S_OK);
    EXPECT_EQ(m_raster->bytes[99], 0x77);
    EXPECT_EQ(BlockAt(0).fillLevel, 100);
    EXPECT_EQ(Field(m_meta->bytes, 0), 0u);
}

TEST_F(HalRead, AMetadataBufferTooSmallForTheRecordIsNeverOverrun)
{
    auto small = hal_doubles::CreateBuffer(u"SmallMeta", 64);
    fake_lld::QueueReads({Chunk(100, {}, 6)});
    EXPECT_EQ(Read(6, u"SmallMeta"), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::count(small->bytes.begin(), small->bytes.end(), 0), 64);
    EXPECT_EQ(small->outstandingViews, 0);
    // The raster data is there all the same.
    EXPECT_EQ(BlockAt(0).fillLevel, 100);
}

TEST_F(HalRead, AReadThatEndsTheBatchMirrorsTheCounters)
{
    WriteMirrorSwitch(1);
    // The switch is read when the object is made.
    LONG status = 0;
    m_scanner->raw_UnlockScanner(&status);
    m_scanner = MakeScanner();
    OpenAndLock(*m_scanner);
    fake_lld::ClearCalls();
    fake_lld::QueueReads({Chunk(100, {}, 3), Chunk(100, {}, 6)});
    EXPECT_EQ(Read(3), S_OK);
    EXPECT_TRUE(CallsOf(PYRLLD_CC_INFO).empty());
    EXPECT_EQ(Read(6), S_OK);
    EXPECT_EQ(CallsOf(PYRLLD_CC_INFO).size(), 1u);
}

// A failed fetch of the background leaves its error document beside the
// chunks' documents in the operation document: no chunk read after it ends
// up inside it.
TEST_F(HalRead, AFailedBackgroundFetchLeavesItsDocumentBesideTheChunksDocuments)
{
    ChunkMeta first;
    first.imageFromTheStream = 1;
    ChunkMeta second = first;
    second.lineOffset = 1;
    fake_lld::QueueReads({Chunk(100, first, 1, 0x11), Chunk(100, second, 6, 0x22)});
    fake_lld::ControlAnswer size;
    size.bufOut = {1, 2, 3};
    fake_lld::ControlAnswer failed;
    failed.succeed = false;
    failed.error = fake_lld::ErrorDocument(9, u"No background");
    fake_lld::QueueAnswer(PYRLLD_CC_GET_BACKGROUND_DATA, size);
    fake_lld::QueueAnswer(PYRLLD_CC_GET_BACKGROUND_DATA, failed);
    // Whether the call goes on with the block after the failure is not
    // this test's matter.
    Read(6);
    const MetaRecord record = ReadRecord(*m_meta);
    const std::u16string front = u"<Operation>" + MetaDocument(first) + *failed.error;
    EXPECT_EQ(record.text.substr(0, front.size()), front);
    MSXML6StoreSTL store;
    ASSERT_TRUE(store.ParseXML(record.text.c_str()) && store.SeekRootNode());
    std::u16string nested;
    EXPECT_FALSE(store.GetString(u"/Operation/Result//Result", nested));
    EXPECT_EQ(record.backgroundLength, 0u);
}

// The client's buffers stay open from one read to the next while the lock
// is held (nothing is opened or made again: the chunk descriptor and the
// fresh one it is set back from are made once for the scanner object), and
// go at the unlock, at the close and when the lock passes to another
// process.
TEST_F(HalRead, TheClientsBuffersAreKeptFromReadToReadWhileTheLockIsHeld)
{
    struct Case {
        const char* name;
        std::function<void(CPYRHALScanner&)> release;
    };
    const Case cases[] = {
        {"unlock",
         [](CPYRHALScanner& s) {
             LONG status = 0;
             EXPECT_EQ(s.raw_UnlockScanner(&status), S_OK);
         }},
        {"close", [this](CPYRHALScanner& s) { EXPECT_EQ(Control(s, PYRHAL_CC_CLOSE), S_OK); }},
        {"another process's lock",
         [](CPYRHALScanner& s) {
             LONG status = 0;
             EXPECT_EQ(s.raw_LockScanner(static_cast<LONG>(kClientProcess + 1), &status, 1000), S_OK);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LONG status = 0;
        m_scanner->raw_UnlockScanner(&status);
        m_scanner = MakeScanner();
        OpenAndLock(*m_scanner);
        ASSERT_EQ(hal_doubles::LiveObjects(), 0);
        fake_lld::Reset();
        fake_lld::QueueReads({Chunk(100, {}, 3, 0x11), Chunk(100, {}, 3, 0x22), Chunk(100, {}, 6, 0x33)});
        ASSERT_EQ(Read(3), S_OK);
        // The raster buffer, the metadata buffer and the block set, and the
        // scanner object's two descriptors.
        EXPECT_EQ(hal_doubles::LiveObjects(), 5);
        const LONG made = hal_doubles::ObjectsMade();
        ASSERT_EQ(Read(3), S_OK);
        EXPECT_EQ(hal_doubles::ObjectsMade(), made);
        EXPECT_EQ(BlockAt(0).fillLevel, 100);
        EXPECT_EQ(m_raster->bytes[0], 0x22);
        EXPECT_EQ(ReadRecord(*m_meta).text, u"<Operation>" + MetaDocument({}) + u"</Operation>");
        c.release(*m_scanner);
        EXPECT_EQ(hal_doubles::LiveObjects(), 2);
        EXPECT_EQ(m_meta->outstandingViews, 0);
    }
}

// Buffers made anew under the names of the kept ones between two reads are
// the ones the next read fills; the old ones get nothing more.
TEST_F(HalRead, BuffersMadeAnewUnderTheSameNamesBetweenReadsAreTheNewOnes)
{
    fake_lld::QueueReads({Chunk(100, {}, 3, 0x11), Chunk(200, {}, 3, 0x22)});
    ASSERT_EQ(Read(3), S_OK);
    const std::shared_ptr<Buffer> oldRaster = m_raster;
    const std::shared_ptr<Buffer> oldMeta = m_meta;
    m_raster = hal_doubles::CreateBlockBuffer(u"Raster", 1000, 4);
    m_meta = hal_doubles::CreateBuffer(u"Meta", 16384);
    ASSERT_NE(m_raster, oldRaster);
    ASSERT_EQ(Read(3), S_OK);
    EXPECT_EQ(BlockAt(0).fillLevel, 200);
    EXPECT_EQ(m_raster->bytes[0], 0x22);
    EXPECT_EQ(oldRaster->blocks.at(0).fillLevel, 100);
    EXPECT_EQ(oldRaster->bytes[0], 0x11);
    EXPECT_EQ(ReadRecord(*m_meta).textOffset, 40u);
    // The old ones are let go (the two left are the scanner object's descriptors).
    EXPECT_EQ(oldMeta->outstandingViews, 0);
    EXPECT_EQ(hal_doubles::LiveObjects(), 5);
}

}  // namespace
}  // namespace j82test
