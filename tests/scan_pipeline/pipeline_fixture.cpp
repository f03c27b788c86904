/*
 * Runs one scanner session for a test and turns the driver's answers into plain strings, numbers
 * and Chunks. Open leaves the driver's handle in the fixture, and Lock, Cancel, Read, WithDriver
 * and TearDown all work through it, so Open comes first. A batch then needs Lock before Read. Read
 * passes the boundary of the call before back in through lastBoundary, and ReadBatch repeats Read
 * until a batch ends. Failures arrive as XML documents, from which MetaValue and MetaNumber pick
 * single values.
 */
#include "tests/scan_pipeline/pipeline_fixture.h"

#include <algorithm>

#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_exports.h"
#include "driver/api/lld_result_codes.h"
#include "driver/device_list.h"
#include "driver/scanner_lld.h"
#include "driver/settings/scanner_identity_cache.h"
#include "platform/base/bstr.h"
#include "platform/base/wide_string.h"
#include "platform/sync/sync.h"
#include "support/devices/device_online_event.h"
#include "support/xml/msxml6_store_stl.h"

namespace pipelinetest {

namespace {

constexpr DWORD kAllLevels = LOG_ERROR | LOG_WARNING | LOG_INFO;

// Takes over the string: copies it, frees it and clears the caller's variable, so that it can't be
// freed twice. A null BSTR gives an empty string.
std::u16string Take(BSTR& text)
{
    std::u16string value = text != nullptr ? std::u16string(text) : std::u16string();
    SysFreeString(text);
    text = nullptr;
    return value;
}

}  // namespace

void PipelineTest::SetUp()
{
    ASSERT_EQ(device.Status(), 0u);
    ForgetScannerIdentity();
    j82test::RecordingLog::SetLevel(u"PYR J82 LLD", kAllLevels);
    // The initial state counts only when the event is new. One that already exists under this name
    // keeps its state, so SetEvent below is still needed.
    onlineEvent = CreateEventW(nullptr, TRUE, TRUE, support::DeviceOnlineEventName(device.InterfacePath())->c_str());
    ASSERT_NE(onlineEvent, nullptr);
    SetEvent(onlineEvent);
    ClearLog();
}

// Unlocks before closing and ignores both results. The handle keeps its old value, so a test that
// calls this itself to start over must clear it and run SetUp again before the fixture's final
// TearDown.
void PipelineTest::TearDown()
{
    if (handle != nullptr) {
        BSTR error = nullptr;
        Control(handle, PYRLLD_CC_UNLOCK_SCANNER, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &error);
        SysFreeString(error);
        error = nullptr;
        Control(handle, PYRLLD_CC_CLOSE, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &error);
        SysFreeString(error);
    }
    j82test::RecordingLog::SetLevel(u"PYR J82 LLD", 0);
    if (onlineEvent != nullptr) CloseHandle(onlineEvent);
}

void PipelineTest::Open(const j82scan::ScanOptions& options, const std::function<void(std::u16string&)>& edit)
{
    BYTE bytes[8] = {};
    size_t size = sizeof bytes;
    BSTR error = nullptr;
    const int ok =
        Control(nullptr, PYRLLD_CC_OPEN, device.InterfacePath().c_str(), nullptr, nullptr, 0, bytes, &size, &error);
    const std::u16string document = Take(error);
    ASSERT_NE(ok, 0) << platform::Utf16ToUtf8(document);
    std::uint64_t value = 0;
    // The handle comes back as eight bytes, lowest first: 34 12 followed by zeros gives 0x1234.
    for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
    handle = reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
    ASSERT_NE(handle, nullptr);

    DWORD result = 0;
    std::string problem;
    WithDriver([&](CScannerLLD& driver) {
        BSTR supported = driver.Settings()->GetSupported();
        std::u16string text = Take(supported);
        if (!j82scan::ApplyScanOptions(text, options, problem)) return;
        if (edit) edit(text);
        result = driver.Settings()->SetCurrent(text.c_str());
    });
    // Checked before the result, which is still 0 when the options could not be applied and
    // SetCurrent was not reached.
    ASSERT_TRUE(problem.empty()) << problem;
    ASSERT_TRUE(result == LLD_ERR_OK || result == LLD_ERR_VALUE_ADJUSTED) << result;
}

// When the lock fails, `use` does not run and variables it captures keep their initial values;
// WindowBytesPerLine then returns 0. The driver pointer is valid only inside `use`.
void PipelineTest::WithDriver(const std::function<void(CScannerLLD&)>& use)
{
    CScannerLLD* driver = nullptr;
    ASSERT_EQ(DeviceList().Lock(handle, driver, false), 0u);
    use(*driver);
    DeviceList().Unlock(driver);
}

size_t PipelineTest::WindowBytesPerLine()
{
    size_t bpl = 0;
    WithDriver([&](CScannerLLD& driver) { bpl = BytesPerLineOf(*driver.Settings()->GetWindowDescription()); });
    return bpl;
}

void PipelineTest::Lock()
{
    const BYTE timeout[4] = {0x10, 0x27, 0, 0};
    BSTR error = nullptr;
    const int ok =
        Control(handle, PYRLLD_CC_LOCK_SCANNER, nullptr, nullptr, timeout, sizeof timeout, nullptr, nullptr, &error);
    const std::u16string document = Take(error);
    ASSERT_NE(ok, 0) << platform::Utf16ToUtf8(document);
    // A batch starts with 6 as the boundary passed in, whatever an earlier batch ended on.
    lastBoundary = 6;
}

// Returns 0 on success, otherwise the error document's code. A document without a code gives -1,
// which becomes 0xFFFFFFFF here.
DWORD PipelineTest::Cancel()
{
    BSTR error = nullptr;
    const int ok = Control(handle, PYRLLD_CC_CANCEL_OPERATION, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &error);
    const std::u16string document = Take(error);
    return ok != 0 ? 0 : static_cast<DWORD>(MetaNumber(document, u"/Result/ErrorCode"));
}

Chunk PipelineTest::Read(size_t capacity)
{
    Chunk chunk;
    // Guard bytes behind the buffer show a write past its end.
    constexpr size_t kGuardBytes = 64;
    constexpr BYTE kGuard = 0xA5;
    chunk.data.assign(capacity + kGuardBytes, 0xEE);
    std::fill(chunk.data.begin() + static_cast<std::ptrdiff_t>(capacity), chunk.data.end(), kGuard);
    // In: the room in the buffer, without the guard bytes. Out: the bytes delivered.
    size_t size = capacity;
    BSTR metadata = nullptr;
    DWORD boundary = lastBoundary;
    chunk.ok = ::Read(handle, chunk.data.data(), &size, &metadata, &boundary) != 0;
    chunk.metadata = Take(metadata);
    const size_t overrun = static_cast<size_t>(std::count_if(chunk.data.begin() + static_cast<std::ptrdiff_t>(capacity),
                                                             chunk.data.end(), [](BYTE b) { return b != kGuard; }));
    EXPECT_EQ(overrun, 0u) << "Read wrote past the end of a buffer of " << capacity << " bytes";
    chunk.data.resize(capacity);
    chunk.boundary = boundary;
    if (chunk.ok) {
        EXPECT_LE(size, capacity);
        // EXPECT_LE lets the function go on, so the minimum keeps a size that is too large from
        // growing the data with zeros.
        chunk.data.resize(std::min(size, capacity));
        lastBoundary = boundary;
    } else {
        chunk.data.clear();
        chunk.result = static_cast<DWORD>(MetaNumber(chunk.metadata, u"/Result/ErrorCode"));
        // Kept after a failure too: a boundary of 6 lets the next Read start a new batch.
        lastBoundary = boundary;
    }
    return chunk;
}

// The last chunk is the one that failed or ended the batch, so callers check back() first. A page
// end (3) does not stop the loop.
std::vector<Chunk> PipelineTest::ReadBatch(size_t capacity, size_t maxCalls)
{
    std::vector<Chunk> chunks;
    for (size_t i = 0; i < maxCalls; ++i) {
        chunks.push_back(Read(capacity));
        const Chunk& last = chunks.back();
        if (!last.ok || last.boundary == 6) break;
    }
    return chunks;
}

std::vector<sim::LogEntry> PipelineTest::SimLog() const
{
    return sim::CommandLog::Instance().EntriesOf(device.Engine().Name());
}

std::vector<std::uint8_t> PipelineTest::CommandOpcodes() const
{
    std::vector<std::uint8_t> opcodes;
    for (const auto& e : SimLog()) {
        if (e.phase == sim::LogPhase::Command) opcodes.push_back(e.opcode);
    }
    return opcodes;
}

// Splits the path at its last slash: "/Result/Address/Side" looks up "Side" in the context
// "/Result/Address". A path without a parent, such as "/Result", gives "".
std::u16string MetaValue(const std::u16string& document, const std::u16string& path)
{
    MSXML6StoreSTL store;
    std::u16string value;
    const size_t cut = path.rfind(u'/');
    if (document.empty() || cut == std::u16string::npos || cut == 0 || !store.ParseXML(document.c_str()) ||
        !store.SetContext(path.substr(0, cut).c_str()) || !store.GetString(path.substr(cut + 1).c_str(), value)) {
        return u"";
    }
    return value;
}

// A missing or empty value gives -1, which keeps it apart from a real 0. Text that does not start
// with a number gives 0.
long MetaNumber(const std::u16string& document, const std::u16string& path)
{
    const std::string text = platform::Utf16ToUtf8(MetaValue(document, path));
    return text.empty() ? -1 : std::strtol(text.c_str(), nullptr, 10);
}

}  // namespace pipelinetest
