/*
 * Drives one HalClient through timed batches and timed status requests. Open must succeed first:
 * it negotiates the settings and makes the raster and metadata buffers, which ReadBatch then
 * reuses for every batch. The client is handed the buffers by name, and the bytes a read delivered
 * are found afterwards by walking the block set on this side. Failures come back as false with a
 * reason, and the scanner's lock is given back even when a read inside the batch failed.
 */
#include "tools/j82-bench/hal_layer_run.h"

#include <chrono>
#include <cstdio>

#include "hal/api/hal_control_codes.h"
#include "hal/api/hal_results.h"
#include "platform/com/activation.h"
#include "rasterbuffers/raster_buffer_ids.h"

namespace j82bench {
namespace {

constexpr DWORD kHalLockTimeoutMs = 10000;
constexpr LONGLONG kHalMetaBufferSize = 0x200000;
// Block boundaries are compared by order: 3 or more ends the page, and 6 ends the batch as well as
// the page.
constexpr LONG kHalPageEnd = 3;
constexpr LONG kHalBatchEnd = 6;

}  // namespace

HalLayerRun::~HalLayerRun()
{
    // m_opened is set as soon as the client is open, so a later failure within Open still gets its
    // Close here. The body runs before the members go, so the buffers outlive the Close.
    if (m_opened) m_client->Close();
}

bool HalLayerRun::Open(const j82scan::ScanOptions& options, std::string& error)
{
    if (!m_client->Open(error)) return false;
    m_opened = true;
    BSTR supported = nullptr;
    VARIANT in{};
    VARIANT out{};
    const HRESULT hr = m_client->Control(PYRHAL_CC_GET_SUPPORTED, nullptr, &supported, &in, &out);
    // The length is taken from the BSTR itself rather than from a terminator, and a null one
    // becomes an empty text.
    std::u16string settings = supported != nullptr ? std::u16string(supported, SysStringLen(supported)) : u"";
    SysFreeString(supported);
    if (hr != S_OK) {
        error = "the supported settings failed: " + HresultText(hr);
        return false;
    }
    if (!j82scan::ApplyScanOptions(settings, options, error) || !SetA4Frame(settings, error)) return false;
    // An adjusted value comes back as the driver's failure.
    const HRESULT set = m_client->SetSettings(settings);
    if (set != S_OK && set != kHalDriverFailed) {
        error = "the settings were refused: " + HresultText(set);
        return false;
    }

    // Each step runs only if the one before succeeded, so `made` keeps the first failure and one
    // check at the end covers the whole chain. The set takes 0x80000 x 192 bytes, which is 96 MiB.
    HRESULT made = m_set.CoCreateInstance(CLSID_RasterBlocks);
    if (SUCCEEDED(made)) made = m_set->Initialize(kHalBlockSize, kHalBlockCount);
    if (SUCCEEDED(made)) made = m_set->GetBuffer(&m_raster.p);
    if (SUCCEEDED(made)) made = m_raster->GetName(&m_rasterName);
    if (SUCCEEDED(made)) made = m_meta.CoCreateInstance(CLSID_VBuffer);
    if (SUCCEEDED(made)) made = m_meta->Create(kHalMetaBufferSize, nullptr);
    if (SUCCEEDED(made)) made = m_meta->GetName(&m_metaName);
    if (FAILED(made)) {
        error = "the raster blocks cannot be made: " + HresultText(made);
        return false;
    }
    return true;
}

bool HalLayerRun::ReadBatch(std::size_t sheets, bool capture, Batch& batch, std::string& error)
{
    batch = Batch{};
    // The sheets go in before the lock and before the clock starts, so loading them costs the
    // figure nothing.
    if (!m_device.LoadSheets(sheets, error)) return false;
    LONG status = 0;
    HRESULT hr = m_client->Lock(static_cast<LONG>(GetCurrentProcessId()), &status, kHalLockTimeoutMs);
    if (hr != S_OK) {
        error = "cannot lock the scanner: " + HresultText(hr);
        return false;
    }
    bool failed = false;
    LONG last = 0;
    // Bounds the loop should the end of the batch never be reported: 10 sheets allow 48 reads.
    const std::size_t mostReads = sheets * 4 + 8;
    const auto start = std::chrono::steady_clock::now();
    while (last != kHalBatchEnd && batch.readCalls < mostReads) {
        hr = m_client->ReadPage(m_set, m_rasterName, m_metaName);
        ++batch.readCalls;
        if (FAILED(hr)) {
            error = "the page's read failed: " + HresultText(hr);
            failed = true;
            break;
        }
        // The blocks the read filled, up to the one that ended the page.
        m_set->AttachBuffer(m_raster);
        std::uint64_t pageBytes = 0;
        // Cleared for each read, so that a read which filled no block cannot inherit the boundary
        // of the page before.
        last = 0;
        for (HRESULT walk = m_set->FirstBlock(); walk == S_OK; walk = m_set->NextBlock()) {
            LONG fill = 0;
            m_set->GetFillLevel(&fill);
            m_set->GetBoundary(&last);
            pageBytes += static_cast<std::uint64_t>(fill);
            // Capturing is done inside the timed span, so a batch read with `capture` set also
            // carries the cost of mapping and keeping its blocks.
            if (capture && fill > 0) {
                BYTE* part = nullptr;
                if (m_set->MapBlockPart(0, fill, &part) == S_OK && part != nullptr) {
                    batch.captured.Add(part, static_cast<std::size_t>(fill));
                    m_set->ReleaseBlockPart(part);
                }
            }
            if (last >= kHalPageEnd) break;
        }
        // Bytes without a page end mean the walk ran out of blocks in mid-page. A read that
        // brought no bytes is no error and the loop goes on.
        if (last < kHalPageEnd && pageBytes != 0) {
            error = "a page did not fit the client's blocks";
            failed = true;
            break;
        }
        batch.bytes += pageBytes;
        // A read may report only the end of the batch; it counts as a call but not as a page.
        if (pageBytes != 0) {
            ++batch.pages;
            batch.captured.EndPage();
        }
    }
    batch.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Reached after a failed read too, since the loop is left by break and not by return.
    m_client->Unlock(&status);
    if (failed) return false;
    // Also catches a loop stopped by the cap on reads, and a batch that ended early.
    if (batch.pages != sheets) {
        error = "the batch ended after " + std::to_string(batch.pages) + " of " + std::to_string(sheets) + " pages";
        return false;
    }
    return true;
}

bool HalLayerRun::StatusRoundTrips(int count, std::vector<double>& micros, std::string& error)
{
    micros.clear();
    for (int i = 0; i < count; ++i) {
        BSTR out = nullptr;
        VARIANT in{};
        VARIANT status{};
        status.vt = VT_UI4;
        const auto start = std::chrono::steady_clock::now();
        const HRESULT hr = m_client->Control(PYRHAL_CC_STATUS, nullptr, &out, &in, &status);
        // The clock is read before the reply is freed and checked, so neither is part of the round
        // trip.
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        SysFreeString(out);
        if (hr != S_OK) {
            error = "the status request failed: " + HresultText(hr);
            return false;
        }
    }
    return true;
}

}  // namespace j82bench
