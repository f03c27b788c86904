// The page transfer through the scripted source: the wait for the source,
// memory transfers into the launcher's buffer, page ends, pending pages,
// cancelling, and every outcome as the launcher's status.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "launcher/twain_session_map.h"
#include "launcher/twain_wrap.h"
#include "platform/sync/messages.h"
#include "tests/common/scoped_time_scale.h"
#include "tests/launcher/fake_source_fixture.h"
#include "tests/launcher/transfer_fixture.h"

namespace {

using namespace launchertest;

// Runs whole page transfers through CTWAINwrapOver, from Initialize over Start, repeated Read
// calls and Finish to Cancel or Uninitialize, with a scripted source at the other end. Each test
// first fills Script() with pages and limits, then initializes the wrapper and reads the pages.
// The results are judged on three sides: the bytes and status the launcher gets, the fields the
// wrapper writes into the scan information, and the source's trace. Finish leaves the source
// enabled while pages are pending, so one run spans several rounds of Start, Read and Finish.
_AKSCANINFO FeederScan()
{
    _AKSCANINFO info{};
    info.ADF = 2;
    info.ScanHardware = AKSCANHRDW_ADF;
    info.Duplex = 1;
    info.DataType = AKSCANMODE_COLOR;
    return info;
}

class TransferTest : public FakeSourceTest {
protected:
    // The base comes first because it prepares the script changed here. Initialize is left to the
    // tests, since the source's pages and limits have to be scripted before it.
    void SetUp() override
    {
        FakeSourceTest::SetUp();
        Script().caps[CAP_DUPLEXENABLED] = FakeCapability{TWTY_BOOL, TWON_ONEVALUE, {1}};
        m_info = FeederScan();
    }
    // The wrapper lets go of the source before the base clears up. Messages left in the thread's
    // queue, a posted quit for example, are dropped so that they cannot reach the next test.
    void TearDown() override
    {
        m_wrap.Uninitialize();
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        FakeSourceTest::TearDown();
    }

    void Initialize() { ASSERT_EQ(m_wrap.Initialize(&m_info, Path()), AKHARDWARE_STATUS_OK); }

    // Reads the started page with a buffer of bufferSize bytes until the
    // read after its end; the bytes received, the last status in *status.
    std::vector<unsigned char> ReadPage(ULONG bufferSize, _AKSTATUS* status = nullptr)
    {
        std::vector<unsigned char> page;
        // The 16 bytes past bufferSize are a guard: Read is told only bufferSize, so they must
        // keep their 0xA5.
        std::vector<BYTE> buffer(bufferSize + 16, 0xA5);
        // The bound makes a page that never ends fail the comparison instead of hanging the test.
        for (int turn = 0; turn < 1000; ++turn) {
            _AKSTATUS read = AKHARDWARE_STATUS_OK;
            bool ended = false;
            const ULONG count = m_wrap.Read(&m_info, buffer.data(), bufferSize, &read, &ended);
            EXPECT_LE(count, bufferSize);
            EXPECT_TRUE(std::all_of(buffer.begin() + bufferSize, buffer.end(), [](BYTE b) { return b == 0xA5; }));
            page.insert(page.end(), buffer.begin(), buffer.begin() + count);
            if (status != nullptr) *status = read;
            // The read that reports the end may still carry bytes, so the loop stops only at an
            // ended read with none. A status other than OK stops it at once.
            if (read != AKHARDWARE_STATUS_OK || (ended && count == 0)) break;
        }
        return page;
    }

    CTWAINwrapOver m_wrap;
    _AKSCANINFO m_info{};
};

TEST_F(TransferTest, ADuplexRunOfTwoSheetsDeliversFourImagesWithTheirPageInformation)
{
    Script().pages = {ColourPage(1, 5, 4, 24), ColourPage(2, 5, 3, 48), JpegPage(8, 8), ColourPage(4, 3, 2, 24)};
    for (size_t i = 0; i < 4; ++i) {
        // i / 2 + 1 gives the page numbers 1, 1, 2, 2, and the sides below run 1, 2, 1, 2: two
        // sheets, each with front and back.
        Script().pages[i].info[TWEI_PAGENUMBER] = {Number(static_cast<std::int64_t>(i / 2 + 1))};
        Script().pages[i].info[TWEI_PAGESIDE] = {Number(i % 2 == 0 ? 1 : 2)};
    }
    Script().endOfJob = 3;
    Initialize();

    // Colour pages must arrive as BGR, the JPEG page byte for byte as it was sent.
    const std::vector<std::vector<unsigned char>> expected = {PatternPage(1, 5, 4, 24, true),
                                                              PatternPage(2, 5, 3, 48, true), JpegPage(8, 8).data,
                                                              PatternPage(4, 3, 2, 24, true)};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        ASSERT_EQ(m_wrap.Start(&m_info), AKHARDWARE_STATUS_OK);
        const FakePage& page = Script().pages[i];
        EXPECT_EQ(m_info.WidthPixels, page.width);
        EXPECT_EQ(m_info.Lines, page.length);
        EXPECT_EQ(m_info.PixelBits, page.bitsPerPixel);
        // Lines are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes and become 16, 5 pixels
        // of 48 bits take 30 and become 32.
        EXPECT_EQ(m_info.WidthBytes, static_cast<LONG>(LineBytes(page.width, page.bitsPerPixel)));
        EXPECT_EQ(m_info.Xresolution, 300);
        EXPECT_EQ(m_info.DataType, page.bitsPerPixel == 48 ? AKSCANMODE_COLOR48 : AKSCANMODE_COLOR);
        // Bit 0 of Compression marks a JPEG page; other bits are not judged here.
        EXPECT_EQ(m_info.Compression & 1, page.compression == TWCP_JPEG ? 1 : 0);
        EXPECT_EQ(m_info.PagesScanned, static_cast<LONG>(i / 2 + 1));
        // The source counts sides from 1, the launcher from 0: side 1 becomes 0 and side 2 becomes
        // 1.
        EXPECT_EQ(m_info.ActiveSide, static_cast<LONG>(i % 2));
        EXPECT_EQ(m_info.Duplex, 1);

        // Two lines and a bit per buffer: whole lines are asked for.
        const ULONG buffer = static_cast<ULONG>(m_info.WidthBytes * 2 + 5);
        EXPECT_EQ(ReadPage(buffer), expected[i]);
        // A compressed stream has no lines to count, so the JPEG page reports 0.
        EXPECT_EQ(m_info.LinesScanned, page.compression == TWCP_JPEG ? 0 : page.length);
        ASSERT_EQ(m_wrap.Finish(&m_info), AKHARDWARE_STATUS_OK);
        // Value is the feeder-empty mark: it stays 0 while pages are pending and becomes 1 with
        // the last one.
        EXPECT_EQ(m_info.Value, i < 3 ? 0 : 1);
        EXPECT_EQ(m_wrap.GetADFStatus(), i < 3 ? AKHARDWARE_STATUS_ADF_PAGE : AKHARDWARE_STATUS_ADF_EMPTY);
        EXPECT_EQ(m_info.Endorser, 3);
    }
    EXPECT_EQ(m_wrap.GetADFStatus(), AKHARDWARE_STATUS_ADF_EMPTY);
    // The source was enabled once, and disabled after the last page only.
    EXPECT_EQ(TraceOf("enable").size(), 1u);
    EXPECT_EQ(TraceOf("disable").size(), 1u);
    // The source's buffer limits are asked for once and serve all four pages.
    EXPECT_EQ(TraceOf("setupmemxfer").size(), 1u);
    // Flags 9 is TWMF_APPOWNS (1) with TWMF_POINTER (8): the source writes straight into memory it
    // does not own.
    for (const std::string& line : TraceOf("memxfer")) EXPECT_NE(line.find(" flags 9"), std::string::npos) << line;
}

TEST_F(TransferTest, TransfersAskForWholeLinesAndTakeNoMoreThanTheyAskedFor)
{
    // 3 pixels take 9 bytes and are padded to a line of 12, the number behind the buffer sizes
    // below.
    Script().pages = {ColourPage(1, 3, 2, 24)};
    Script().pages[0].overreport = 1000;
    // With a minimum above 0 the short buffer below would end the page with an error before the
    // source is asked.
    Script().minBufSize = 0;  // a source that takes any buffer
    Initialize();
    ASSERT_EQ(m_wrap.Start(&m_info), AKHARDWARE_STATUS_OK);
    ASSERT_EQ(m_info.WidthBytes, 12);

    // A buffer smaller than one line asks for nothing.
    _AKSTATUS status = AKHARDWARE_STATUS_FAIL;
    bool ended = true;
    std::vector<BYTE> buffer(64, 0xA5);
    // 11 bytes hold no whole line of 12, so the request is for 0 bytes, and the page goes on.
    EXPECT_EQ(m_wrap.Read(&m_info, buffer.data(), 11, &status, &ended), 0u);
    EXPECT_EQ(TraceOf("memxfer").back(), "memxfer 0 flags 9");
    EXPECT_FALSE(ended);

    // A source that claims more than it was given room for is held to it.
    EXPECT_EQ(m_wrap.Read(&m_info, buffer.data(), 13, &status, &ended), 12u);
    EXPECT_EQ(TraceOf("memxfer").back(), "memxfer 12 flags 9");
    EXPECT_EQ(m_info.LinesScanned, 1);
    // The source's claim must not lead to a write behind the one line.
    EXPECT_TRUE(std::all_of(buffer.begin() + 12, buffer.end(), [](BYTE b) { return b == 0xA5; }));
    const std::vector<unsigned char> first = PatternPage(1, 3, 2, 24, true);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 12, first.begin()));

    // A line length of 0 is refused before anything is asked of the source.
    const size_t asked = TraceOf("memxfer").size();
    // No count of whole lines can be worked out from a line length of 0, so Read has to refuse it
    // before it divides.
    m_info.WidthBytes = 0;
    EXPECT_EQ(m_wrap.Read(&m_info, buffer.data(), 64, &status, &ended), 0u);
    EXPECT_EQ(status, AKHARDWARE_STATUS_FAIL);
    EXPECT_EQ(TraceOf("memxfer").size(), asked);
}

// A source's own row length, and the launcher's buffer.
struct RowCase {
    const char* name;
    int width;
    int length;
    int bitsPerPixel;
    // Bytes from one row to the next as the source sends them; the launcher's rows are always
    // padded to 4 bytes.
    TW_UINT32 sourceRowBytes;
    ULONG buffer;
    friend void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }
};

class RowLength : public TransferTest, public testing::WithParamInterface<RowCase> {};

TEST_P(RowLength, RowsComeInTheLaunchersLayoutWhateverTheSourcesRowLength)
{
    const RowCase& c = GetParam();
    Script().pages = {ColourPageWithRows(1, c.width, c.length, c.bitsPerPixel, c.sourceRowBytes)};
    Initialize();
    ASSERT_EQ(m_wrap.Start(&m_info), AKHARDWARE_STATUS_OK);
    const size_t launcherRow = LineBytes(c.width, c.bitsPerPixel);
    ASSERT_EQ(m_info.WidthBytes, static_cast<LONG>(launcherRow));

    _AKSTATUS status = AKHARDWARE_STATUS_FAIL;
    // The loop ends at the first status that is not OK, so an OK here means the page was read to
    // its end.
    const std::vector<unsigned char> page = ReadPage(c.buffer, &status);
    EXPECT_EQ(status, AKHARDWARE_STATUS_OK);
    // Whole BGR lines of the launcher's length: the source's padding passes
    // through when its rows are the launcher's, other rows are padded with 0.
    const bool sameRows = c.sourceRowBytes == launcherRow;
    // Rows of equal length are passed on with the source's 0xEE padding. Rows of another length
    // are laid out anew and padded with 0.
    const std::vector<unsigned char> expected =
        PatternPage(1, c.width, c.length, c.bitsPerPixel, true, launcherRow, sameRows ? 0xEE : 0x00);
    // The sizes must agree before the loop, which takes iterators into both pages.
    ASSERT_EQ(page.size(), expected.size());
    // Compared line by line, so a failure names the first wrong line instead of printing two whole
    // pages.
    for (size_t line = 0; line < static_cast<size_t>(c.length); ++line) {
        ASSERT_TRUE(std::equal(expected.begin() + line * launcherRow, expected.begin() + (line + 1) * launcherRow,
                               page.begin() + line * launcherRow))
            << "line " << line;
    }
    EXPECT_EQ(m_info.LinesScanned, c.length);
    ASSERT_EQ(m_wrap.Finish(&m_info), AKHARDWARE_STATUS_OK);
    EXPECT_EQ(m_info.Value, 1);
}

// 5 pixels of 24 bits need 15 bytes and the launcher's row has 16, so source rows of 16, 15 and 24
// are equal, shorter and longer. In the last case the source's 100 rows are only 900 bytes and the
// launcher's are 1200, while a buffer of 1000 takes 83 lines of 12 (996 bytes); the other 17 have
// to be kept for the next read.
INSTANTIATE_TEST_SUITE_P(Rows, RowLength,
                         testing::Values(RowCase{"PaddedRows", 5, 6, 24, 16, 2 * 16 + 5},
                                         RowCase{"UnpaddedRows", 5, 6, 24, 15, 2 * 16 + 5},
                                         RowCase{"UnpaddedLetterWidthRows", 2550, 12, 24, 7650, 64000},
                                         RowCase{"Unpadded48BitRows", 5, 6, 48, 30, 3 * 32},
                                         RowCase{"RowsLongerThanTheLaunchers", 5, 6, 24, 24, 2 * 16 + 5},
                                         // The launcher's buffer takes fewer of its longer lines
                                         // than the source sent: the rest come with the next read.
                                         RowCase{"UnpaddedRowsBeyondTheBuffer", 3, 100, 24, 9, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, TransfersStayWithinTheSourcesBufferLimits)
{
    // A source that takes at most three lines and a bit at a time.
    Script().pages = {ColourPage(1, 5, 10, 24)};
    // 53 bytes at most, of which three whole lines of 16 are usable: every request is for 48, even
    // though the launcher offers 1000.
    Script().maxBufSize = 3 * 16 + 5;
    Script().minBufSize = 16;
    Initialize();
    ASSERT_EQ(m_wrap.Start(&m_info), AKHARDWARE_STATUS_OK);
    _AKSTATUS status = AKHARDWARE_STATUS_FAIL;
    EXPECT_EQ(ReadPage(1000, &status), PatternPage(1, 5, 10, 24, true));
    EXPECT_EQ(status, AKHARDWARE_STATUS_OK);
    const std::vector<std::string> transfers = TraceOf("memxfer");
    // 10 lines come as 3 + 3 + 3 + 1, which makes four transfers. The closing read that returns no
    // bytes asks nothing more of the source.
    EXPECT_EQ(transfers.size(), 4u);
    // The last request is for 48 bytes as well, although only one line is left.
    for (const std::string& line : transfers) EXPECT_EQ(line, "memxfer 48 flags 9");
}

TEST_F(TransferTest, ABufferBelowTheSourcesMinimumEndsThePageWithAStatusOfItsOwn)
{
    // A launcher's buffer below the source's minimum asks for nothing: the
    // page ends with a status the launcher can tell, not with garbled lines.
    Script().pages = {ColourPage(1, 5, 10, 24), ColourPage(2, 5, 10, 24)};
    // 64 bytes at least, while the buffer of 53 below holds three whole lines, 48 bytes.
    Script().minBufSize = 4 * 16;
    Initialize();
    ASSERT_EQ(m_wrap.Start(&m_info), AKHARDWARE_STATUS_OK);
    // Clears what Start left, so that the trace shows what Read asks for.
    Script().trace.clear();
    _AKSTATUS status = AKHARDWARE_STATUS_OK;
    std::vector<BYTE> buffer(1000, 0xA5);
    bool ended = true;
    EXPECT_EQ(m_wrap.Read(&m_info, buffer.data(), 3 * 16 + 5, &status, &ended), 0u);
    EXPECT_EQ(status, AKHARDWARE_STATUS_OUT_OF_MEMORY);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(TraceOf("memxfer").empty());
    // The page is still ended in the normal way, although nothing was read from it.
    EXPECT_EQ(m_wrap.Finish(&m_info), AKHARDWARE_STATUS_OK);
    EXPECT_EQ(m_info.Value, 0);  // not taken for an empty feeder
}

TEST_F(TransferTest, AFailureInTheMiddleOfAPageStepsTheSourceDownBeforeClosingIt)
{
    // Two pages, so that one is still pending when the first is broken off.
    Script().pages = {ColourPage(1, 4, 6, 24), ColourPage(2, 4, 6, 24)};
    Initialize();
    ASSERT_EQ(m_wrap.Start(&m_info), AKHARDWARE_STATUS_OK);
    std::vector<BYTE> buffer(64);
    _AKSTATUS status = AKHARDWARE_STATUS_FAIL;
    bool ended = true;
    // Two of the six lines of 12 bytes, which leaves the transfer in the middle of the page, in
    // state 7.
    ASSERT_EQ(m_wrap.Read(&m_info, buffer.data(), 24, &status, &ended), 24u);
    ASSERT_EQ(m_wrap.Session()->State(), 7);

    // The scan direction the finish sends again throws inside the source.
    m_info.ScanDirection = 101;
    // Makes the source fail the custom message that Finish sends for the scan direction.
    Script().customMessageCode = TWRC_FAILURE;
    Script().customMessageCondition = TWCC_BUMMER;
    Script().trace.clear();
    EXPECT_EQ(m_wrap.Finish(&m_info), AKHARDWARE_STATUS_FAIL);
    // After this failure the wrapper gives up its session altogether, so the launcher has to
    // initialize again before it can scan.
    EXPECT_EQ(m_wrap.Session(), nullptr);
    // The failed message comes first, then the way down from state 7: the page is ended, the
    // pending one discarded, the source disabled, and last of all closed.
    EXPECT_EQ(Script().trace,
              (std::vector<std::string>{"message 8002 data", "endxfer", "resetxfer", "disable", "close"}));
}

// One transfer outcome of the source and the status the launcher sees.
struct OutcomeCase {
    const char* name;
    TW_UINT16 condition;  // TWRC_FAILURE with this condition; 0: the source cancels
    _AKSTATUS status;
    friend void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }
};

class TransferOutcome : public TransferTest, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(TransferOutcome, ReachesTheLauncherAsItsStatusWithNoBytes)
{
    const OutcomeCase& c = GetParam();
    Script().pages = {ColourPage(1, 4, 4, 24)};
    // 0 can stand for cancelling because as a condition it means success, which never goes with a
    // failure.
    if (c.condition != 0) Script().pages[0].transferCondition = c.condition;
    else Script().pages[0].cancelAfterFirstTransfer = true;
    Initialize();
    ASSERT_EQ(m_wrap.Start(&m_info), AKHARDWARE_STATUS_OK);
    std::vector<BYTE> buffer(static_cast<size_t>(m_info.WidthBytes));
    _AKSTATUS status = AKHARDWARE_STATUS_OK;
    bool ended = false;
    // A cancelling source delivers its first transfer and cancels the next one, so one good read
    // has to come before the read that is judged.
    if (c.condition == 0) {
        ASSERT_GT(m_wrap.Read(&m_info, buffer.data(), 16, &status, &ended), 0u);
    }
    // The status starts as OK and must be replaced by the mapped one, with no bytes counted.
    EXPECT_EQ(m_wrap.Read(&m_info, buffer.data(), 16, &status, &ended), 0u);
    EXPECT_EQ(status, c.status);
    // The failed page ends without a feeder-empty mark.
    EXPECT_EQ(m_wrap.Finish(&m_info), AKHARDWARE_STATUS_OK);
    EXPECT_EQ(m_info.Value, 0);
}

// Conditions from 0x8000 up are a source's own in TWAIN; the two used here have a launcher status
// each. A condition without a mapping, like TWCC_BUMMER, becomes the general failure.
INSTANTIATE_TEST_SUITE_P(Outcomes, TransferOutcome,
                         testing::Values(OutcomeCase{"PaperJam", TWCC_PAPERJAM, AKHARDWARE_STATUS_PAPERJAM},
                                         OutcomeCase{"DoubleFeed", TWCC_PAPERDOUBLEFEED, AKHARDWARE_STATUS_DOUBLE_FEED},
                                         OutcomeCase{"NoMedia", TWCC_NOMEDIA, AKHARDWARE_STATUS_ADF_EMPTY},
                                         OutcomeCase{"Interlock", TWCC_INTERLOCK, AKHARDWARE_STATUS_LIDOPEN},
                                         OutcomeCase{"DocumentSkew", 0x8000, AKHARDWARE_STATUS_DOCSKEW},
                                         OutcomeCase{"BlankPage", 0x8002, AKHARDWARE_STATUS_BLANK_PAGE},
                                         OutcomeCase{"OtherCondition", TWCC_BUMMER, AKHARDWARE_STATUS_FAIL},
                                         OutcomeCase{"SourceCancels", 0, AKHARDWARE_STATUS_USERCANCEL}),
                         [](const auto& info) { return std::string(info.param.name); });

// How the source announces its first page, and what Start answers.
struct AnnouncementCase {
    const char* name;
    EnableOutcome outcome;
    _AKSTATUS status;
    friend void PrintTo(const AnnouncementCase& c, std::ostream* os) { *os << c.name; }
};

class WaitForTheSource : public TransferTest, public testing::WithParamInterface<AnnouncementCase> {};

TEST_P(WaitForTheSource, EndsWithTheSourcesAnnouncement)
{
    const AnnouncementCase& c = GetParam();
    // Shortens the waits, so the thirty seconds of the silent source take about 30 * 0.002 = 0.06
    // seconds.
    j82test::ScopedTimeScale fast(0.002);
    Script().enable = c.outcome;
    Script().pages = {ColourPage(1, 2, 2, 24)};
    Initialize();
    EXPECT_EQ(m_wrap.Start(&m_info), c.status);
}

// Both ways of announcing a page are accepted: the signal through the manager and the posted
// message. A close request, silence and a cancelled enable all look to the launcher like the user
// cancelling; only an enable that fails is an error.
INSTANTIATE_TEST_SUITE_P(
    Announcements, WaitForTheSource,
    testing::Values(AnnouncementCase{"CallbackWithoutAMessage", EnableOutcome::XferReadyAtOnce, AKHARDWARE_STATUS_OK},
                    AnnouncementCase{"PostedMessage", EnableOutcome::XferReadyPosted, AKHARDWARE_STATUS_OK},
                    AnnouncementCase{"CloseRequest", EnableOutcome::CloseRequest, AKHARDWARE_STATUS_USERCANCEL},
                    AnnouncementCase{"NothingForThirtySeconds", EnableOutcome::Never, AKHARDWARE_STATUS_USERCANCEL},
                    AnnouncementCase{"EnableCancelled", EnableOutcome::Cancel, AKHARDWARE_STATUS_USERCANCEL},
                    AnnouncementCase{"EnableFails", EnableOutcome::Failure, AKHARDWARE_STATUS_FAIL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, TheWaitLeavesAQuitForTheLaunchersLoopAndNoticesACancelFromAMessage)
{
    Script().enable = EnableOutcome::Never;
    Script().pages = {ColourPage(1, 2, 2, 24)};
    Initialize();
    // Put into the queue before Start, so the wait meets the quit while no page is ready.
    PostQuitMessage(7);
    EXPECT_EQ(m_wrap.Start(&m_info), AKHARDWARE_STATUS_FAIL);  // no page is ready
    MSG msg{};
    // The quit is still to be fetched, with its exit code 7. If the wait had swallowed it, the
    // launcher's own message loop would never learn that it should end.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    // Disables the source that the first Start enabled, so the next Start begins from a source
    // that is open and idle. This is the first of the two "disable" entries counted at the end.
    m_wrap.Cancel();

    // A message handled while waiting cancels the scan: the wait sees it at
    // once instead of polling a disabled source for thirty seconds.
    Script().onForeignEvent = [](void* wrap) { static_cast<CTWAINwrap*>(wrap)->Cancel(); };
    Script().onForeignEventContext = &m_wrap;
    // Posted before Start, so the message lies in the queue when the wait begins. It is not the
    // source's own, which is what runs the hook that cancels.
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 0, 0);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(m_wrap.Start(&m_info), AKHARDWARE_STATUS_USERCANCEL);
    // The time scale is not changed here, so a wait that missed the cancel would take the full
    // thirty seconds. Five leave room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_EQ(TraceOf("disable").size(), 2u);
}

TEST_F(TransferTest, FinishLeavesPendingPagesEnabledAndCancelEndsThemMidPage)
{
    Script().pages = {ColourPage(1, 4, 6, 24), ColourPage(2, 4, 6, 24), ColourPage(3, 4, 6, 24)};
    // Matches the 12-byte lines of 4 pixels, so that the second page can be read one line at a
    // time.
    Script().minBufSize = 12;  // one line
    Initialize();
    ASSERT_EQ(m_wrap.Start(&m_info), AKHARDWARE_STATUS_OK);
    ReadPage(1000);
    ASSERT_EQ(m_wrap.Finish(&m_info), AKHARDWARE_STATUS_OK);
    // Two pages are pending, so there is no feeder-empty mark, and the source stays enabled for
    // the next Start.
    EXPECT_EQ(m_info.Value, 0);
    EXPECT_TRUE(TraceOf("disable").empty());
    EXPECT_EQ(m_wrap.GetADFStatus(), AKHARDWARE_STATUS_ADF_PAGE);

    // The second page: one line, then the launcher cancels.
    ASSERT_EQ(m_wrap.Start(&m_info), AKHARDWARE_STATUS_OK);
    std::vector<BYTE> line(static_cast<size_t>(m_info.WidthBytes));
    _AKSTATUS status = AKHARDWARE_STATUS_FAIL;
    bool ended = true;
    ASSERT_EQ(m_wrap.Read(&m_info, line.data(), static_cast<ULONG>(line.size()), &status, &ended), line.size());
    EXPECT_FALSE(ended);
    // From here on only the calls of Cancel are recorded.
    Script().trace.clear();
    EXPECT_EQ(m_wrap.Cancel(), AKHARDWARE_STATUS_OK);
    // The second page is in the middle of its transfer: it is ended, the pending third is
    // discarded and the source disabled. There is no "close" after that.
    EXPECT_EQ(Script().trace, (std::vector<std::string>{"endxfer", "resetxfer", "disable"}));
    EXPECT_EQ(m_wrap.GetADFStatus(), AKHARDWARE_STATUS_ADF_EMPTY);
    // The session survives a cancel with its source open, unlike after a failure in Finish, so the
    // launcher can start again without initializing.
    EXPECT_EQ(m_wrap.Session()->State(), 4);
}

}  // namespace
