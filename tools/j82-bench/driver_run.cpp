/*
 * Prepares the scanner once and then reads timed batches from it. Open loads the driver, takes its
 * supported settings, edits them and sends them back as the current ones; ReadBatch needs the
 * handle this leaves and can then be called repeatedly. Failures come back as false with a reason,
 * and the destructor closes the handle.
 */
#include "tools/j82-bench/driver_run.h"

#include <chrono>

#include "driver/api/lld_control_codes.h"
#include "support/xml/msxml6_store_stl.h"
#include "tools/j82-scan/read_results.h"

namespace j82bench {

namespace {

using namespace j82scan;  // the read results a client acts on

constexpr DWORD kLockTimeoutMs = 10000;

// Starts from the root, so an earlier search does not matter. False means that nothing matched the
// path or that a value could not be set; nodes already changed stay changed.
bool SetEvery(MSXML6StoreSTL& store, const char16_t* path, int value)
{
    store.SeekRootNode();
    if (!store.SetContext(path)) return false;
    do {
        if (!store.SetTextInt(value)) return false;
    } while (store.MoveToNextMatch());
    return true;
}

}  // namespace

bool SetA4Frame(std::u16string& document, std::string& error)
{
    MSXML6StoreSTL store;
    if (!store.ParseXML(document.c_str())) {
        error = "the driver's supported settings cannot be read";
        return false;
    }
    if (!SetEvery(store, u"//Frame/Top", 0) || !SetEvery(store, u"//Frame/Left", 0) ||
        !SetEvery(store, u"//Frame/Width", kA4WidthMils) || !SetEvery(store, u"//Frame/Length", kA4LengthMils)) {
        error = "the supported settings hold no frame to set";
        return false;
    }
    std::u16string edited;
    if (!store.GetXML(edited)) {
        error = "the edited settings cannot be written";
        return false;
    }
    // Assigned only after each step has succeeded, so a failure leaves the caller's document as it
    // was.
    document = edited;
    return true;
}

DriverRun::~DriverRun()
{
    // Open may have failed before there was a handle. The members are destroyed after this body,
    // so m_driver can still be called.
    if (m_handle != nullptr) m_driver.Close(m_handle);
}

bool DriverRun::Open(const j82scan::ScanOptions& options, std::string& error)
{
    if (!m_driver.Load(error)) return false;
    if (!m_online.Hold(m_device.InterfacePath(), error)) return false;
    m_handle = m_driver.Open(m_device.InterfacePath(), error);
    if (m_handle == nullptr) {
        error = "cannot open the scanner: " + error;
        return false;
    }
    const auto supported = m_driver.Request(m_handle, PYRLLD_CC_GET_SUPPORTED);
    if (!supported.ok) {
        error = "the supported settings failed: " + supported.error;
        return false;
    }
    std::u16string settings = supported.xmlOut;
    // The frame is set after the options, so the A4 values replace whatever frame the options
    // left.
    if (!j82scan::ApplyScanOptions(settings, options, error) || !SetA4Frame(settings, error)) return false;
    const auto set = m_driver.Request(m_handle, PYRLLD_CC_SET_CURRENT, settings.c_str(), false);
    // An answer of LLD_ERR_VALUE_ADJUSTED counts as success, so the settings in force may differ
    // from those sent.
    if (!set.ok && !ErrorHasCode(set.error, LLD_ERR_VALUE_ADJUSTED)) {
        error = "the settings were refused: " + set.error;
        return false;
    }
    return true;
}

bool DriverRun::ReadBatch(std::size_t sheets, bool capture, Batch& batch, std::string& error)
{
    // Callers reuse the same Batch for round after round; without the reset the counts would add
    // up.
    batch = Batch{};
    if (!m_device.LoadSheets(sheets, error)) return false;
    // The timeout as four bytes, lowest first: 10000 is 0x2710 and gives 0x10, 0x27, 0, 0. The
    // upper two are fixed at zero, so the constant must stay below 65536.
    const BYTE timeout[4] = {kLockTimeoutMs & 0xFF, (kLockTimeoutMs >> 8) & 0xFF, 0, 0};
    const auto lock = m_driver.RequestWithBuffers(m_handle, PYRLLD_CC_LOCK_SCANNER, nullptr, timeout, sizeof(timeout),
                                                  nullptr, nullptr, false);
    if (!lock.ok) {
        error = "cannot lock the scanner: " + lock.error;
        return false;
    }

    DWORD boundary = PYRLLD_BOUNDARY_IDLE;
    bool failed = false;
    bool pageOpen = false;
    // The clock starts after loading and locking, so neither counts towards the batch's seconds.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const auto chunk = m_driver.Read(m_handle, m_buffer.data(), m_buffer.size(), boundary);
        ++batch.readCalls;
        if (!chunk.ok) {
            // No data yet is not a failure. The read is repeated at once, and both the call and
            // the time it took count.
            if (ErrorHasCode(chunk.error, LLD_RESULT_NO_DATA)) continue;
            error = "the scan failed: " + chunk.error;
            failed = true;
            break;
        }
        if (chunk.size > 0) {
            batch.bytes += chunk.size;
            if (capture) {
                batch.captured.Add(m_buffer.data(), chunk.size);
            }
        }
        boundary = chunk.boundary;
        // A page ends at boundary 3, the batch's last page at boundary 6.
        if (chunk.size > 0) pageOpen = true;
        // pageOpen is set only by image bytes, so a page counts once: an empty idle chunk after
        // the last end of page adds nothing.
        if ((boundary == PYRLLD_BOUNDARY_END_OF_PAGE || boundary == PYRLLD_BOUNDARY_IDLE) && pageOpen) {
            // The old count is compared, so the metadata comes from the first page alone.
            if (batch.pages++ == 0) batch.firstPageEnd = chunk.metadata;
            batch.captured.EndPage();
            pageOpen = false;
        }
        if (boundary == PYRLLD_BOUNDARY_IDLE && (batch.bytes > 0 || chunk.size == 0)) break;
        if (boundary != PYRLLD_BOUNDARY_DATA && boundary != PYRLLD_BOUNDARY_END_OF_SIDE &&
            boundary != PYRLLD_BOUNDARY_END_OF_PAGE && boundary != PYRLLD_BOUNDARY_IDLE) {
            error = "the batch ended with boundary " + std::to_string(boundary);
            failed = true;
            break;
        }
    }
    batch.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Runs after a failed read too, since the lock is held by then. Its own result is dropped,
    // which keeps the read's error.
    m_driver.Request(m_handle, PYRLLD_CC_UNLOCK_SCANNER, nullptr, false);
    if (failed) return false;
    // An idle boundary ends the loop even if sheets are still missing, so the count decides
    // whether the batch was complete.
    if (batch.pages != sheets) {
        error = "the batch ended after " + std::to_string(batch.pages) + " of " + std::to_string(sheets) + " pages";
        return false;
    }
    return true;
}

}  // namespace j82bench
