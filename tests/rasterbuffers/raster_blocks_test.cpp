/*
 * Drives a block set that keeps its state in a named shared buffer, and checks the walk, the
 * mapped parts, the values stored with each block and the refusal of bad headers. The fixture
 * makes one set of three blocks and asks it for its descriptor interface, so descriptor calls act
 * on whichever block is current. OpenedByName yields a second buffer object on the same memory,
 * through which tests read raw bytes or write over header fields without the set taking part.
 * Block calls need FirstBlock beforehand, because a fresh set has no current block, and each walk
 * moves the current block for the calls that follow.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/wide_string.h"
#include "platform/files/files.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"
#include "rasterbuffers/descriptor_fields.h"
#include "tests/common/rasterbuffers/raster_buffers_server.h"
#include "tests/rasterbuffers/block_report.h"
#include "tests/rasterbuffers/helper_process.h"

namespace {

using j82test::Make;

// Marks damage found in the buffer's contents, as opposed to E_INVALIDARG for a caller's bad
// argument and E_UNEXPECTED for a call made too early.
constexpr HRESULT kBadHeader = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
// 48 fixed bytes and one 104-byte record for each block make 360, so block n starts at 360 + n *
// 70000. The 3 must agree with the count SetUp passes to Initialize.
constexpr LONG kHeaderSize = 48 + 3 * 104;  // three blocks

class RasterBlocks : public testing::Test {
protected:
    void SetUp() override
    {
        // The server member has already registered the classes in its constructor; the creation by
        // CLSID below depends on it.
        ASSERT_EQ(m_server.Registered(), S_OK);
        m_set = Make<IRasterBlocks>(CLSID_RasterBlocks);
        ASSERT_TRUE(m_set);
        // Blocks larger than a view's 64 KiB alignment, so most of them start
        // between two view boundaries.
        ASSERT_EQ(m_set->Initialize(70000, 3), S_OK);
        // The descriptor is another interface of the set itself and not a separate object, so it
        // moves along with FirstBlock and NextBlock.
        ASSERT_EQ(m_set->QueryInterface(IID_IRasterBlockDescriptor, reinterpret_cast<void**>(&m_descriptor)), S_OK);
    }

    // The set's buffer opened again by its name, as another process would.
    CComPtr<IVBuffer> OpenedByName()
    {
        // The checks here are EXPECT_ because gtest's fatal ASSERT_ macros return without a value
        // and only compile in void functions.
        CComPtr<IVBuffer> own;
        EXPECT_EQ(m_set->GetBuffer(&own), S_OK);
        auto opened = Make<IVBuffer>(CLSID_VBuffer);
        EXPECT_EQ(opened->Open(CComBSTR(platform::Widen(j82test::NameOf(own)))), S_OK);
        return opened;
    }

    // Fills a block: its bytes, its fill level, boundary and description.
    void FillBlock(LONG index, const char* bytes, LONG boundary, LONG seed)
    {
        // Rewinds before stepping, so the result doesn't depend on where the last walk stopped.
        // The filled block stays current afterwards, which callers may rely on.
        ASSERT_EQ(m_set->FirstBlock(), S_OK);
        for (LONG i = 0; i < index; ++i) ASSERT_EQ(m_set->NextBlock(), S_OK);
        // The zero is not counted: "second block" gives a fill level of 12.
        const auto size = static_cast<LONG>(std::strlen(bytes));
        BYTE* part = nullptr;
        ASSERT_EQ(m_set->MapBlockPart(0, size, &part), S_OK);
        std::memcpy(part, bytes, static_cast<size_t>(size));
        ASSERT_EQ(m_set->ReleaseBlockPart(part), S_OK);
        ASSERT_EQ(m_set->SetFillLevel(size), S_OK);
        rasterbuffers::DescriptorValues values{};
        // Gives each field of each block its own number: seed 2 yields 200, 201, 202 and so on, so
        // a value from a wrong block or field shows up at once.
        for (size_t i = 0; i < values.size(); ++i) values[i] = seed * 100 + static_cast<LONG>(i);
        ASSERT_EQ(rasterbuffers::WriteDescriptor(m_descriptor, values), S_OK);
        // Comes after the descriptor write because the descriptor's boundary and the block's are
        // one value; the boundary asked for must be the last one stored.
        ASSERT_EQ(m_set->SetBoundary(boundary), S_OK);
    }

    // Declared first so that it is destroyed last: its destructor frees the library and leaves
    // COM, and the pointers below must have released their objects by then.
    j82test::RasterBuffersServer m_server;
    CComPtr<IRasterBlocks> m_set;
    CComPtr<IRasterBlockDescriptor> m_descriptor;
};

TEST_F(RasterBlocks, WalkInOrderAndAnswerSFalsePastTheLastBlock)
{
    LONG value = 0;
    ASSERT_EQ(m_set->GetBlockCount(&value), S_OK);
    EXPECT_EQ(value, 3);
    ASSERT_EQ(m_set->GetBlockSize(&value), S_OK);
    EXPECT_EQ(value, 70000);
    ASSERT_EQ(m_set->GetCurrentBlock(&value), S_OK);
    // -1 stands for "before the first block", a regular state of a new set and not an error.
    EXPECT_EQ(value, -1);
    BYTE* part = nullptr;
    EXPECT_EQ(m_set->MapBlockPart(0, 1, &part), E_UNEXPECTED) << "no block before the first";
    EXPECT_EQ(m_set->GetFillLevel(&value), E_UNEXPECTED);

    ASSERT_EQ(m_set->FirstBlock(), S_OK);
    EXPECT_EQ(m_set->NextBlock(), S_OK);
    EXPECT_EQ(m_set->NextBlock(), S_OK);
    ASSERT_EQ(m_set->GetCurrentBlock(&value), S_OK);
    EXPECT_EQ(value, 2);
    // S_FALSE is a success code, so a walking loop has to compare with S_OK; SUCCEEDED would never
    // end it.
    EXPECT_EQ(m_set->NextBlock(), S_FALSE);
    EXPECT_EQ(m_set->NextBlock(), S_FALSE);
    ASSERT_EQ(m_set->GetCurrentBlock(&value), S_OK);
    EXPECT_EQ(value, 2) << "the last block stays current";
    ASSERT_EQ(m_set->FirstBlock(), S_OK);
    ASSERT_EQ(m_set->GetCurrentBlock(&value), S_OK);
    EXPECT_EQ(value, 0);

    // Neither Initialize nor AttachBuffer was called on this one, so even FirstBlock has nothing
    // to go to.
    auto empty = Make<IRasterBlocks>(CLSID_RasterBlocks);
    EXPECT_EQ(empty->FirstBlock(), E_UNEXPECTED) << "a set without a buffer has no block";
    EXPECT_EQ(empty->NextBlock(), E_UNEXPECTED);
}

TEST_F(RasterBlocks, EachBlockKeepsItsBytesFillLevelBoundaryAndDescription)
{
    // Lengths 5, 12 and 1 and different boundaries and seeds keep the three blocks distinguishable
    // when only the middle one is read back.
    FillBlock(0, "first", 1, 1);
    FillBlock(1, "second block", 3, 2);
    FillBlock(2, "x", 6, 3);
    const BYTE front[] = {1, 2, 3};
    const BYTE back[] = {9, 8};
    ASSERT_EQ(m_set->SetFrontData(const_cast<BYTE*>(front), 3), S_OK);
    ASSERT_EQ(m_set->SetBackData(const_cast<BYTE*>(back), 2), S_OK);

    ASSERT_EQ(m_set->FirstBlock(), S_OK);
    ASSERT_EQ(m_set->NextBlock(), S_OK);
    LONG value = 0;
    ASSERT_EQ(m_set->GetFillLevel(&value), S_OK);
    EXPECT_EQ(value, 12);
    ASSERT_EQ(m_set->GetBoundary(&value), S_OK);
    EXPECT_EQ(value, 3);
    ASSERT_EQ(m_descriptor->GetBoundary(&value), S_OK);
    EXPECT_EQ(value, 3) << "the block descriptor's boundary is the block's";
    ASSERT_EQ(m_descriptor->GetWidth(&value), S_OK);
    // The enumerator's value is the field's index in DescriptorValues, and block 1 was filled with
    // seed 2, hence 200 plus that index.
    EXPECT_EQ(value, 200 + static_cast<LONG>(rasterbuffers::DescriptorField::Width));

    // The blocks lie one after the other behind the header.
    auto opened = OpenedByName();
    BYTE* raw = nullptr;
    // 360 + 70000 = 70360 is where block 1 begins. It is no multiple of 64 KiB, so this also shows
    // that the buffer maps from unaligned offsets.
    ASSERT_EQ(opened->Map(kHeaderSize + 70000, 12, &raw), S_OK);
    EXPECT_EQ(std::memcmp(raw, "second block", 12), 0);
    opened->Unmap(raw);

    const std::string report = j82test::DescribeBlocks(m_set);
    EXPECT_NE(report.find("block 1 fill 12 values 200 201"), std::string::npos) << report;
    EXPECT_NE(report.find("front 010203\nback 0908\n"), std::string::npos) << report;

    BYTE copy[8] = {};
    LONG copied = 0;
    // The array has 8 bytes, but the call announces room for 2 while 3 are stored, so the
    // announced size has to be the limit.
    ASSERT_EQ(m_set->GetFrontData(copy, 2, &copied), S_OK);
    EXPECT_EQ(copied, 2) << "at most the room given";
    ASSERT_EQ(m_set->GetBackDataSize(&value), S_OK);
    EXPECT_EQ(value, 2);
    // Both arguments are bad here; the null pointer is reported ahead of the size, which is one
    // byte over the 256 KiB room.
    EXPECT_EQ(m_set->SetFrontData(nullptr, 256 * 1024 + 1), E_POINTER);
    std::vector<BYTE> tooMuch(256 * 1024 + 1);
    EXPECT_EQ(m_set->SetFrontData(tooMuch.data(), static_cast<LONG>(tooMuch.size())), E_OUTOFMEMORY);
    ASSERT_EQ(m_set->GetFrontDataSize(&value), S_OK);
    EXPECT_EQ(value, 3) << "a refused copy keeps the old data";
}

TEST_F(RasterBlocks, MapBlockPartRefusesWhatLiesOutsideTheBlock)
{
    ASSERT_EQ(m_set->FirstBlock(), S_OK);
    ASSERT_EQ(m_set->NextBlock(), S_OK);
    struct Case {
        LONG offset;
        LONG size;
        HRESULT expected;
    };
    // Offset and size may reach the block's end but not pass it: 69999 + 1 = 70000 fits, 69000 +
    // 1001 = 70001 does not. The last case adds up to 4294967294, which as a 32-bit LONG would
    // wrap to -2 and slip through a plain end check.
    const Case cases[] = {
        {0, 70000, S_OK},         {69999, 1, S_OK},
        {65000, 2000, S_OK},      {0, 70001, E_INVALIDARG},
        {70000, 1, E_INVALIDARG}, {69000, 1001, E_INVALIDARG},
        {-1, 10, E_INVALIDARG},   {10, 0, E_INVALIDARG},
        {10, -5, E_INVALIDARG},   {0x7FFFFFFF, 0x7FFFFFFF, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + ", " + std::to_string(c.size));
        // Starts as a non-null value so that the check below proves a refused call clears the
        // pointer.
        BYTE* part = reinterpret_cast<BYTE*>(1);
        EXPECT_EQ(m_set->MapBlockPart(c.offset, c.size, &part), c.expected);
        if (c.expected != S_OK) {
            EXPECT_EQ(part, nullptr);
            continue;
        }
        // Touching the first and last byte shows that the whole requested range is mapped and
        // writable.
        part[0] = 0xA5;
        part[c.size - 1] = 0x5A;
        EXPECT_EQ(m_set->ReleaseBlockPart(part), S_OK);
        // The set keeps track of the parts it has handed out, so a pointer already given back is
        // an unknown one.
        EXPECT_EQ(m_set->ReleaseBlockPart(part), E_INVALIDARG) << "released once";
    }
    EXPECT_EQ(m_set->SetFillLevel(70001), E_INVALIDARG);
    EXPECT_EQ(m_set->SetFillLevel(-1), E_INVALIDARG);
    // A full block is allowed: the limit is the block size itself, and 70001 above is the first
    // value beyond it.
    EXPECT_EQ(m_set->SetFillLevel(70000), S_OK);
}

TEST_F(RasterBlocks, PartsArePointersIntoOneViewOfTheBlocks)
{
    // However many parts are out, the buffer holds two views: the header and
    // the blocks (a read hands out a part a chunk).
    std::vector<BYTE*> parts;
    ASSERT_EQ(m_set->FirstBlock(), S_OK);
    for (LONG block = 0; block < 3; ++block) {
        if (block > 0) {
            ASSERT_EQ(m_set->NextBlock(), S_OK);
        }
        // The second part ends exactly at the block's end, 69000 + 1000 = 70000. Two parts a block
        // put the start of block 1 at parts[2].
        for (LONG offset : {0, 69000}) {
            BYTE* part = nullptr;
            ASSERT_EQ(m_set->MapBlockPart(offset, 1000, &part), S_OK);
            // The mark names the block: 0x10, 0x11 and 0x12. Block 1's mark is looked for again at
            // the end.
            part[0] = static_cast<BYTE>(0x10 + block);
            parts.push_back(part);
        }
    }
    CComPtr<IVBuffer> buffer;
    ASSERT_EQ(m_set->GetBuffer(&buffer), S_OK);
    CComQIPtr<IVBufferName> named(buffer.p);
    ASSERT_TRUE(named);
    LONG views = 0;
    // Counted while all six parts are still out, since the point is that parts add no views.
    ASSERT_EQ(named->GetMappedViewCount(&views), S_OK);
    EXPECT_EQ(views, 2);
    EXPECT_EQ(parts[2] - parts[0], 70000) << "the blocks lie one after the other in the view";
    // The last block is current by now, yet parts of the earlier blocks are accepted: a release
    // goes by the pointer, not by the current block.
    for (BYTE* part : parts) EXPECT_EQ(m_set->ReleaseBlockPart(part), S_OK);

    // What went through a part is in the block when it is mapped again.
    ASSERT_EQ(m_set->FirstBlock(), S_OK);
    ASSERT_EQ(m_set->NextBlock(), S_OK);
    BYTE* again = nullptr;
    ASSERT_EQ(m_set->MapBlockPart(69000, 1, &again), S_OK);
    EXPECT_EQ(again[0], 0x11);
    EXPECT_EQ(m_set->ReleaseBlockPart(again), S_OK);
}

// Attaching the buffer the set holds, laid out as it was, keeps the views
// (and the pages they faulted in): parts come from the same view.
TEST_F(RasterBlocks, AttachingTheSameBufferAgainKeepsItsViews)
{
    CComPtr<IVBuffer> buffer;
    ASSERT_EQ(m_set->GetBuffer(&buffer), S_OK);
    CComQIPtr<IVBufferName> named(buffer.p);
    ASSERT_EQ(m_set->FirstBlock(), S_OK);
    BYTE* before = nullptr;
    ASSERT_EQ(m_set->MapBlockPart(10, 100, &before), S_OK);
    ASSERT_EQ(m_set->ReleaseBlockPart(before), S_OK);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(m_set->AttachBuffer(buffer), S_OK);
    LONG views = 0;
    ASSERT_EQ(named->GetMappedViewCount(&views), S_OK);
    EXPECT_EQ(views, 2);
    BYTE* after = nullptr;
    ASSERT_EQ(m_set->MapBlockPart(10, 100, &after), S_OK);
    // A view count of 2 would also fit views that were dropped and mapped anew; the unchanged
    // address is the stronger sign. The released pointer is only compared, not read through.
    EXPECT_EQ(after, before);
    ASSERT_EQ(m_set->ReleaseBlockPart(after), S_OK);

    // Another buffer (here the same one opened again by name) is taken
    // over afresh.
    CComPtr<IVBuffer> byName = OpenedByName();
    // Sameness is judged by the buffer object, not by its name or memory. The old object, kept
    // alive by the pointers here, then reports that the set has let go of both views.
    ASSERT_EQ(m_set->AttachBuffer(byName), S_OK);
    ASSERT_EQ(named->GetMappedViewCount(&views), S_OK);
    EXPECT_EQ(views, 0);
}

TEST_F(RasterBlocks, ABlockSetAttachedInAnotherProcessWalksTheSameBlocks)
{
    FillBlock(0, "page one, front", 2, 1);
    FillBlock(1, "page one, back", 3, 2);
    FillBlock(2, "batch end", 6, 3);
    const BYTE front[] = {0x10, 0x20};
    ASSERT_EQ(m_set->SetFrontData(const_cast<BYTE*>(front), 2), S_OK);
    // Taken before the helper runs, because the helper changes the first block's fill level once
    // it has written its own report.
    const std::string expected = j82test::DescribeBlocks(m_set);
    ASSERT_FALSE(expected.empty());

    CComPtr<IVBuffer> own;
    ASSERT_EQ(m_set->GetBuffer(&own), S_OK);
    auto report = Make<IVBuffer>(CLSID_VBuffer);
    // Has to exist before the helper starts, which only opens the report buffer by name and
    // doesn't create it.
    ASSERT_EQ(report->Create(65536, CComBSTR(u"BlockReport")), S_OK);
    ASSERT_EQ(j82test::RunHelper("walk-blocks " + j82test::NameOf(own) + " BlockReport"), 0u);
    BYTE* text = nullptr;
    ASSERT_EQ(report->Map(0, 0, &text), S_OK);
    // The helper copies the text together with its zero, so no length has to be passed back.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text)), expected);
    report->Unmap(text);

    // What the other process set is seen here.
    ASSERT_EQ(m_set->FirstBlock(), S_OK);
    LONG fill = 0;
    ASSERT_EQ(m_set->GetFillLevel(&fill), S_OK);
    // "page one, front" had set this to 15, so 1 can only come from the helper.
    EXPECT_EQ(fill, 1);
}

TEST_F(RasterBlocks, ASecondSetAttachedToTheBufferSharesTheStateAndTheBlockDescriptorCopies)
{
    // Leaves block 1 current, which is what the second set is expected to find without a walk of
    // its own.
    FillBlock(1, "abc", 3, 4);
    auto second = Make<IRasterBlocks>(CLSID_RasterBlocks);
    ASSERT_EQ(second->AttachBuffer(OpenedByName()), S_OK);
    LONG value = 0;
    ASSERT_EQ(second->GetCurrentBlock(&value), S_OK);
    EXPECT_EQ(value, 1) << "the current block is part of the shared state";
    CComQIPtr<IRasterBlockInfo> info(second);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->GetHeaderSize(&value), S_OK);
    EXPECT_EQ(value, kHeaderSize);
    // The reserve size is bounded by the block size, 70000.
    EXPECT_EQ(info->SetReserveSize(70001), E_INVALIDARG);
    EXPECT_EQ(info->SetReserveSize(128), S_OK);

    // Copies between a block descriptor and a descriptor of its own.
    auto chunk = Make<IRasterBlockDescriptor>(CLSID_RasterBlockDescriptor);
    ASSERT_TRUE(chunk);
    CComQIPtr<IRasterBlockDescriptor> blockDescriptor(second);
    // This descriptor stands alone and belongs to no block, so changing it below leaves the block
    // untouched until CopyTo.
    ASSERT_EQ(chunk->CopyFrom(blockDescriptor), S_OK);
    ASSERT_EQ(chunk->GetBoundary(&value), S_OK);
    EXPECT_EQ(value, 3);
    ASSERT_EQ(chunk->SetNumberOfLines(77), S_OK);
    ASSERT_EQ(chunk->CopyTo(blockDescriptor), S_OK);
    // Read through the first set's descriptor although the copy went through the second set: both
    // work on the same shared record.
    ASSERT_EQ(m_descriptor->GetNumberOfLines(&value), S_OK);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(chunk->CopyFrom(nullptr), E_POINTER);
}

// Bytes of the fixed header part written over by another process.
struct Corruption {
    // Becomes part of the test's name, after the characters gtest rejects have been replaced.
    const char* what;
    size_t offset;
    std::uint32_t value;
};

class CorruptHeader : public RasterBlocks, public testing::WithParamInterface<Corruption> {
protected:
    // Stores the value lowest byte first, so 0x12345678 lands as 78 56 34 12. Only the first 64
    // bytes are mapped, so the offset can be 60 at most.
    void Corrupt(size_t offset, std::uint32_t value)
    {
        auto opened = OpenedByName();
        BYTE* header = nullptr;
        ASSERT_EQ(opened->Map(0, 64, &header), S_OK);
        for (int i = 0; i < 4; ++i) header[offset + i] = static_cast<BYTE>(value >> (8 * i));
        opened->Unmap(header);
    }
};

TEST_P(CorruptHeader, IsRefusedAndTheSetKeepsWhatItHad)
{
    auto second = Make<IRasterBlocks>(CLSID_RasterBlocks);
    // A set with a layout of its own, one block against the fixture's three, so the count at the
    // end tells whether the refused attach replaced anything.
    ASSERT_EQ(second->Initialize(10, 1), S_OK);
    Corrupt(GetParam().offset, GetParam().value);
    EXPECT_EQ(second->AttachBuffer(OpenedByName()), kBadHeader);
    LONG count = 0;
    ASSERT_EQ(second->GetBlockCount(&count), S_OK);
    EXPECT_EQ(count, 1);
}

// Each case spoils one field of an otherwise sound header. A header size of 48 leaves out the
// block records (360 is right), 0xFFFFFFFF reads as -1 when signed, and the buffer size takes two
// halves at 40 and 44, so a 1 in the upper half adds 4 GiB.
INSTANTIATE_TEST_SUITE_P(Fields, CorruptHeader,
                         testing::Values(Corruption{"magic", 0, 0x12345678}, Corruption{"version", 4, 2},
                                         Corruption{"header size", 8, 48}, Corruption{"block size", 12, 0},
                                         Corruption{"block size larger", 12, 0x7FFFFFFF},
                                         Corruption{"no blocks", 16, 0}, Corruption{"many blocks", 16, 0xFFFFFFFF},
                                         Corruption{"side room", 36, 0xFFFFFFFF},
                                         Corruption{"buffer size beyond the mapping", 40, 0x7FFFFFF0},
                                         Corruption{"buffer size high half", 44, 1}),
                         [](const testing::TestParamInfo<Corruption>& info) {
                             // gtest allows only letters, digits and underscores here, so "no
                             // blocks" becomes "no_blocks".
                             std::string name = info.param.what;
                             for (char& c : name)
                                 if (c == ' ' || c == ',') c = '_';
                             return name;
                         });

TEST_F(RasterBlocks, ChangingValuesWrittenOverInTheHeaderAreCheckedWhenRead)
{
    // Puts the set on a valid block, so that each case below fails through its own field alone.
    ASSERT_EQ(m_set->FirstBlock(), S_OK);
    struct Case {
        const char* what;
        size_t offset;
        std::uint32_t value;
    };
    // Values just outside what is allowed: the last index is 2, and 0xFFFFFFFE is -2 because -1
    // legitimately means no block yet. Offset 48 is the start of the first block's record, here
    // its fill level.
    const Case cases[] = {
        {"current block past the last", 20, 3},
        {"current block negative", 20, 0xFFFFFFFE},
        {"fill level beyond the block", 48, 70001},
        {"front data beyond its room", 28, 256 * 1024 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto opened = OpenedByName();
        BYTE* header = nullptr;
        ASSERT_EQ(opened->Map(0, 64, &header), S_OK);
        BYTE saved[4];
        // Put back at the end of the round, so the next case starts from a sound header.
        std::memcpy(saved, header + c.offset, 4);
        for (int i = 0; i < 4; ++i) header[c.offset + i] = static_cast<BYTE>(c.value >> (8 * i));

        LONG value = 0;
        BYTE data[4];
        LONG copied = 0;
        HRESULT seen = S_OK;
        // Each field is read through the calls that depend on it. The set was attached long before
        // the change, so a check made only in AttachBuffer would miss it.
        if (c.offset == 20) {
            EXPECT_EQ(m_set->GetCurrentBlock(&value), kBadHeader);
            BYTE* part = nullptr;
            seen = m_set->MapBlockPart(0, 1, &part);
            EXPECT_EQ(part, nullptr);
            EXPECT_EQ(m_set->NextBlock(), kBadHeader);
        } else if (c.offset == 48) {
            seen = m_set->GetFillLevel(&value);
        } else {
            seen = m_set->GetFrontData(data, sizeof data, &copied);
            EXPECT_EQ(m_set->GetFrontDataSize(&value), kBadHeader);
        }
        EXPECT_EQ(seen, kBadHeader);
        std::memcpy(header + c.offset, saved, 4);
        opened->Unmap(header);
    }
}

TEST_F(RasterBlocks, ABufferThatNoSetInitialisedIsRefused)
{
    auto plain = Make<IVBuffer>(CLSID_VBuffer);
    ASSERT_EQ(plain->Create(65536, nullptr), S_OK);
    auto second = Make<IRasterBlocks>(CLSID_RasterBlocks);
    EXPECT_EQ(second->AttachBuffer(plain), kBadHeader);
    // A sound header copied into a buffer too small for what it announces.
    BYTE* source = nullptr;
    BYTE* target = nullptr;
    auto opened = OpenedByName();
    ASSERT_EQ(opened->Map(0, kHeaderSize, &source), S_OK);
    ASSERT_EQ(plain->Map(0, kHeaderSize, &target), S_OK);
    // The copied header announces 360 + 3 * 70000 = 210360 bytes, while this buffer was created
    // with 65536.
    std::memcpy(target, source, kHeaderSize);
    EXPECT_EQ(second->AttachBuffer(plain), kBadHeader);
    EXPECT_EQ(second->AttachBuffer(opened), S_OK) << "the same header in its own buffer";
    opened->Unmap(source);
    plain->Unmap(target);
    // The set now holds a buffer; the calls below need one that has none.
    second.Release();
    second = Make<IRasterBlocks>(CLSID_RasterBlocks);
    EXPECT_EQ(second->AttachBuffer(nullptr), E_POINTER);
    auto unopened = Make<IVBuffer>(CLSID_VBuffer);
    EXPECT_EQ(second->AttachBuffer(unopened), E_UNEXPECTED);
    // A raw pointer, since a smart pointer would try to release the made-up address 1.
    IVBuffer* none = reinterpret_cast<IVBuffer*>(1);
    EXPECT_EQ(second->GetBuffer(&none), E_UNEXPECTED);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(second->Initialize(0, 3), E_INVALIDARG);
    EXPECT_EQ(second->Initialize(100, 0), E_INVALIDARG);
    // The product of the two is far beyond 32 bits, so the total size must not be computed in a
    // LONG.
    EXPECT_EQ(second->Initialize(0x7FFFFFFF, 0x7FFFFFFF), E_INVALIDARG);
}

TEST_F(RasterBlocks, ThreadsShareOneSetAndOneDescriptor)
{
    ASSERT_EQ(m_set->FirstBlock(), S_OK);
    auto chunk = Make<IRasterBlockDescriptor>(CLSID_RasterBlockDescriptor);
    std::vector<std::thread> threads;
    for (LONG t = 0; t < 4; ++t) {
        threads.emplace_back([this, &chunk, t] {
            for (LONG i = 0; i < 200; ++i) {
                BYTE* part = nullptr;
                // Each thread keeps to its own 1000 bytes, thread 3 to 3000 through 3999, so the
                // writes don't overlap; the set's bookkeeping and the descriptor are what they
                // contend for.
                if (m_set->MapBlockPart(t * 1000, 1000, &part) == S_OK) {
                    part[0] = static_cast<BYTE>(i);
                    m_set->ReleaseBlockPart(part);
                }
                m_set->SetFillLevel(i);
                chunk->SetWidth(i);
                chunk->CopyTo(m_descriptor);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    LONG width = -1;
    ASSERT_EQ(m_descriptor->GetWidth(&width), S_OK);
    // Each thread's last SetWidth stores 199 and a CopyTo follows it, so as long as calls don't
    // tear each other apart the block ends with 199 in whatever order the threads finish.
    EXPECT_EQ(width, 199);
}

}  // namespace
