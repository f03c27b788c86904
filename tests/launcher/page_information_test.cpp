// The launcher's page record, filled from the source's extended image
// information: its fields by record size, the printer text and the barcodes.
#include <gtest/gtest.h>

#include <cstring>

#include "launcher/twain_wrap.h"
#include "platform/base/pointer_tokens.h"
#include "platform/com/task_memory.h"
#include "platform/gdi/code_page.h"
#include "tests/launcher/fake_source_fixture.h"
#include "tests/launcher/transfer_fixture.h"

namespace {

using namespace launchertest;

// Assembles the value byte by byte, low byte first, so it also works at offsets that are not
// aligned, such as 13 in a barcode entry. The vector is not bounds-checked: offset + 3 must lie
// inside it.
LONG At(const std::vector<unsigned char>& record, size_t offset)
{
    ULONG v = 0;
    for (size_t i = 0; i < 4; ++i) v |= static_cast<ULONG>(record[offset + i]) << (8 * i);
    return static_cast<LONG>(v);
}

// The inverse of At. The shift is done on the unsigned value, so a negative number is stored in
// its two's complement form.
void Put(std::vector<unsigned char>& record, size_t offset, LONG value)
{
    for (size_t i = 0; i < 4; ++i)
        record[offset + i] = static_cast<unsigned char>(static_cast<ULONG>(value) >> (8 * i));
}

// Scripts a source with one page and brings the wrapper up on it. Each test then starts that page
// through StartWithRecord, or directly when it wants no record, and compares the bytes with the
// numbers scripted here.
class PageInformationTest : public FakeSourceTest {
protected:
    void SetUp() override
    {
        FakeSourceTest::SetUp();
        FakePage page = ColourPage(1, 2, 2, 24);
        // Not every number comes back as it is given: page side 2 is expected as 1, both at offset
        // 12 of the record and in ActiveSide. Page number 13 is passed on unchanged.
        page.info = {{TWEI_DOCUMENTNUMBER, {Number(4)}},
                     {TWEI_PAPERCOUNT, {Number(7)}},
                     {TWEI_PAGENUMBER, {Number(13)}},
                     {TWEI_PAGESIDE, {Number(2)}},
                     {TWEI_FRAMENUMBER, {Number(1)}},
                     {TWEI_PATCHCODE, {Number(3)}},
                     {TWEI_CHAPTERNUMBER, {Number(2)}},
                     {TWEI_BARCODECOUNT, {Number(3)}},
                     {0x8005, {Number(2)}},
                     {0x8004, {Number(1)}}};
        // The printer text fills its block without a terminator.
        page.info[TWEI_PRINTERTEXT] = {Text("IMPRINT-0013")};
        // The barcode lists run in parallel: position i in each belongs to the same barcode. The
        // third has an empty text, so its type, 32, 22, 102 and 202 must not reach the block.
        page.info[TWEI_BARCODETYPE] = {Number(TWBT_QRCODE), Number(3), Number(TWBT_PDF417)};
        // The literal is split because c, a and f are hexadecimal digits and would otherwise be
        // read as part of the escape before them. The text is eight bytes here: three of
        // byte-order mark, three letters and two for the accented one.
        page.info[TWEI_BARCODETEXT] = {Text("\xEF\xBB\xBF"
                                            "caf\xC3\xA9"),
                                       Text("CODE39"), Text("")};
        page.info[0x8003] = {Number(30), Number(31), Number(32)};
        page.info[0x8002] = {Number(20), Number(21), Number(22)};
        page.info[TWEI_BARCODEX] = {Number(100), Number(101), Number(102)};
        page.info[TWEI_BARCODEY] = {Number(200), Number(201), Number(202)};
        Script().pages = {page};
        // The only 5 in this setup, so the 5 expected at offset 36 of the extended record can be
        // told from the other numbers.
        Script().caps[0x8065] = FakeCapability{TWTY_UINT16, TWON_ONEVALUE, {5}};
        Script().caps[ICAP_SUPPORTEDSIZES] = FakeCapability{TWTY_UINT16, TWON_ONEVALUE, {1}};
        Script().caps[ICAP_ORIENTATION] = FakeCapability{TWTY_UINT16, TWON_ONEVALUE, {3}};
        m_info.ADF = 1;
        m_info.ScanHardware = AKSCANHRDW_ADF;
        // Asks for the page record. The last test sets the field to 0 and the source is then asked
        // for two items only.
        m_info.AutoBack = 0x2000;
        ASSERT_EQ(m_wrap.Initialize(&m_info, Path()), AKHARDWARE_STATUS_OK);
    }
    void TearDown() override
    {
        // The wrapper lets go of the source before the base fixture takes its own set-up down.
        m_wrap.Uninitialize();
        FakeSourceTest::TearDown();
    }

    // Starts the page with a record of size bytes (the barcode version at
    // 304 when it holds it); the rest of the buffer is a guard.
    std::vector<unsigned char> StartWithRecord(LONG size, LONG version)
    {
        // Record and guard get the same filler, so a field the wrapper leaves out reads as
        // 0xCCCCCCCC instead of a plausible zero, and a write past size changes one of the last 16
        // bytes.
        std::vector<unsigned char> record(static_cast<size_t>(size) + 16, 0xCC);
        // The version is input to Start and must be in place before the call. It takes bytes 304
        // to 307, hence the limit of 308; for a shorter record the argument is ignored.
        if (size >= 308) Put(record, 304, version);
        m_info.TPA = size;
        // The field is 32 bits wide, so a wider address goes in as a token. The token is released
        // right after Start, because the buffer it stands for is local to this method.
        m_info.Value = FieldFromPointer(record.data());
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot be
        // used in a method that returns one.
        EXPECT_EQ(m_wrap.Start(&m_info), AKHARDWARE_STATUS_OK);
        platform::ReleasePointerToken(static_cast<std::uint32_t>(m_info.Value));
        for (size_t i = static_cast<size_t>(size); i < record.size(); ++i) EXPECT_EQ(record[i], 0xCC) << i;
        return record;
    }

    CTWAINwrapOver m_wrap;
    _AKSCANINFO m_info{};
};

TEST_F(PageInformationTest, BaseRecordHoldsTheCountsAndNothingBeyondItsSize)
{
    // 28 bytes are seven LONG fields, the last at offset 24. That nothing follows them is checked
    // by the guard in StartWithRecord.
    const std::vector<unsigned char> record = StartWithRecord(28, 0);
    EXPECT_EQ(At(record, 0), 4);
    EXPECT_EQ(At(record, 4), 7);
    EXPECT_EQ(At(record, 8), 13);
    EXPECT_EQ(At(record, 12), 1);  // back side
    EXPECT_EQ(At(record, 16), 1);
    EXPECT_EQ(At(record, 20), TWPF_VANILLA);  // the source does not tell its pixel flavour
    EXPECT_EQ(At(record, 24), 3);
    EXPECT_EQ(m_info.PagesScanned, 13);
    EXPECT_EQ(m_info.ActiveSide, 1);
}

TEST_F(PageInformationTest, ThePixelFlavourIsTheOneTheSourceAnswers)
{
    for (const TW_UINT16 flavour : {TWPF_CHOCOLATE, TWPF_VANILLA}) {
        SCOPED_TRACE(flavour);
        Script().pages[0].info[TWEI_PIXELFLAVOR] = {FakeInfo{TWTY_UINT16, flavour, {}}};
        const std::vector<unsigned char> record = StartWithRecord(28, 0);
        EXPECT_EQ(At(record, 20), flavour);
        // Only one page is scripted, so the started page is ended and the script put back to its
        // beginning before the second flavour is tried.
        m_wrap.Cancel();
        Script().page = 0;
    }
}

TEST_F(PageInformationTest, ExtendedRecordCarriesThePrinterTextAndA312ByteRecordStopsAtItsEnd)
{
    // At 312 bytes the last field that fits whole is the barcode token at 308.
    const std::vector<unsigned char> record = StartWithRecord(312, 2);
    EXPECT_EQ(At(record, 28), 2);
    EXPECT_EQ(At(record, 32), 13);  // the source's own page number is not answered
    EXPECT_EQ(At(record, 36), 5);
    EXPECT_EQ(At(record, 40), 1);
    EXPECT_EQ(record[44], 1);
    // The scripted text has no terminator and the buffer was filled with 0xCC, so the zero after
    // the twelve characters, at offset 57, has to come from the wrapper.
    EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + 45), "IMPRINT-0013");
    // The fields at 312 and 316 lie outside a 312-byte record (the guard
    // checked by StartWithRecord); the barcodes still come.
    const LONG token = At(record, 308);
    ASSERT_NE(token, 0);
    // The address is looked up while the token is still valid. The block then belongs to the
    // caller, who frees it with CoTaskMemFree.
    void* block = platform::PointerOfToken(static_cast<std::uint32_t>(token));
    platform::ReleasePointerToken(static_cast<std::uint32_t>(token));
    CoTaskMemFree(block);
}

TEST_F(PageInformationTest, BarcodesComeAsABlockWithTheirTextsInTheAnsiCodePage)
{
    // 320 bytes also hold the two LONG fields at 312 and 316.
    const std::vector<unsigned char> record = StartWithRecord(320, 2);
    EXPECT_EQ(At(record, 312), 2);
    EXPECT_EQ(At(record, 316), 1);
    const LONG token = At(record, 308);
    ASSERT_NE(token, 0);
    auto* block = static_cast<const unsigned char*>(platform::PointerOfToken(static_cast<std::uint32_t>(token)));
    ASSERT_NE(block, nullptr);
    std::vector<unsigned char> bytes(block, block + 8);
    EXPECT_EQ(At(bytes, 0), 2);  // version
    EXPECT_EQ(At(bytes, 4), 2);  // the empty text was dropped
    // Barcode 1: a QR code in UTF-8 with a byte-order mark, "café" in 1252.
    bytes.assign(block + 8, block + 8 + 8 + 5 + 16);
    // An entry is type, text length, text and four LONG fields. With a text of 5 bytes it takes 8
    // + 5 + 16 = 29, so the second entry starts at 8 + 29 = 37.
    EXPECT_EQ(At(bytes, 0), TWBT_QRCODE);
    EXPECT_EQ(At(bytes, 4), 5);
    // The length of 5 counts the terminator, and the explicit length makes the comparison include
    // it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 8), 5), std::string("caf\xE9", 5));
    EXPECT_EQ(At(bytes, 13), 100);
    EXPECT_EQ(At(bytes, 17), 200);
    EXPECT_EQ(At(bytes, 21), 30);
    EXPECT_EQ(At(bytes, 25), 20);
    // Barcode 2: an ordinary type keeps its bytes.
    bytes.assign(block + 37, block + 37 + 8 + 7 + 16);
    EXPECT_EQ(At(bytes, 0), 3);
    EXPECT_EQ(At(bytes, 4), 7);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 8), "CODE39");
    // The text ends at 8 + 7 = 15, where the second barcode's own x position must follow, not that
    // of the first.
    EXPECT_EQ(At(bytes, 15), 101);
    platform::ReleasePointerToken(static_cast<std::uint32_t>(token));
    CoTaskMemFree(const_cast<unsigned char*>(block));
}

TEST_F(PageInformationTest, WithoutTheRecordOnlyPageAndSideAreAsked)
{
    m_info.AutoBack = 0;
    ASSERT_EQ(m_wrap.Start(&m_info), AKHARDWARE_STATUS_OK);
    // The trace holds a single request for two items, so without the record the source is not
    // asked for barcodes or printer text.
    EXPECT_EQ(TraceOf("extinfo"), (std::vector<std::string>{"extinfo 2"}));
    EXPECT_EQ(m_info.PagesScanned, 13);
    EXPECT_EQ(m_info.ActiveSide, 1);
}

}  // namespace
