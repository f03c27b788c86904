// The page transfer: the source is enabled without its user interface, the
// launcher's thread is pumped until the source has a page ready, and each
// page comes over in memory transfers straight into the launcher's buffer.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "launcher/transfer_rows.h"
#include "launcher/twain_session_map.h"
#include "launcher/twain_wrap.h"
#include "platform/base/clock.h"
#include "platform/sync/messages.h"
#include "platform/sync/waits.h"

namespace {

// How long the wait for the source polls an empty queue.
constexpr DWORD kIdlePollMilliseconds = 10;
constexpr DWORD kIdleLimitMilliseconds = 30000;

LONG RoundedResolution(const TW_FIX32& value)
{
    return static_cast<LONG>(std::lround(CTwainNumber::FromFix32(value).ToDouble()));
}

}  // namespace

_AKSTATUS CTWAINwrap::WaitForSource()
{
    DWORD idle = 0;
    for (;;) {
        // Whatever ran in the last turn (a dispatched message, the source
        // itself) may have cancelled the scan or ended the session.
        CTWAINSession* session = m_session;
        if (session == nullptr || !TwainSessionMap::Contains(m_sessionId) || session->State() < 5)
            return AKHARDWARE_STATUS_USERCANCEL;

        MSG msg{};
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The quit belongs to the launcher's own loop.
                PostQuitMessage(static_cast<int>(msg.wParam));
                return AKHARDWARE_STATUS_OK;
            }
            TW_UINT16 message = MSG_NULL;
            const TwainResult result = session->ProcessEvent(&msg, &message);
            if (ReturnCodeOf(result) == TWRC_FAILURE) return AKHARDWARE_STATUS_OK;
            if (result == TWRC_NOTDSEVENT) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            session = m_session;
            if (session == nullptr || !TwainSessionMap::Contains(m_sessionId) || session->State() < 5)
                return AKHARDWARE_STATUS_USERCANCEL;
        } else {
            Sleep(kIdlePollMilliseconds);
            idle += kIdlePollMilliseconds;
            if (idle > kIdleLimitMilliseconds) return AKHARDWARE_STATUS_USERCANCEL;
        }
        // A source that calls back through DAT_NULL posts no message: the
        // event is tested after an empty turn as well.
        const DWORD signalled = WaitForSingleObject(session->Event(), 0);
        if (signalled == WAIT_OBJECT_0) {
            return session->LastMessage() == MSG_XFERREADY ? AKHARDWARE_STATUS_OK : AKHARDWARE_STATUS_USERCANCEL;
        }
        if (signalled != WAIT_TIMEOUT) return AKHARDWARE_STATUS_USERCANCEL;
    }
}

void CTWAINwrap::ReadPageCapabilities()
{
    TW_UINT16 type = 0;
    CTwainNumber value;
    if (m_session->GetCapability(source_caps::kPageSize, &type, &value) == 0) m_pageSize = value.ToLongLong();
    if (m_session->GetCapability(ICAP_SUPPORTEDSIZES, &type, &value) == 0) m_supportedSizes = value.ToLongLong();
    if (m_session->GetCapability(ICAP_ORIENTATION, &type, &value) == 0) m_orientation = value.ToLongLong();
}

_AKSTATUS CTWAINwrap::Start(_AKSCANINFO* pinfo)
{
    if (pinfo == nullptr || m_session == nullptr) return AKHARDWARE_STATUS_FAIL;
    if (!m_transferStarted) {
        TW_UINT32 direction = static_cast<TW_UINT32>(pinfo->ScanDirection);
        if (m_session->SendCustomMessage(source_caps::kScanDirectionMessage, &direction) == kTwainBummer)
            return CloseSessionAndFail(AKHARDWARE_STATUS_FAIL);
        if (pinfo->RawDataFormat != 0) {
            TW_UINT32 format = static_cast<TW_UINT32>(pinfo->RawDataFormat);
            if (m_session->SendCustomMessage(source_caps::kRawFormatMessage, &format) == kTwainBummer)
                return CloseSessionAndFail(AKHARDWARE_STATUS_FAIL);
        }
        ReadPageCapabilities();
        m_transferStarted = true;
        // The thread's message queue exists before the source may post its
        // announcement to it.
        MSG none{};
        PeekMessageW(&none, nullptr, 0, 0, PM_NOREMOVE);
        const TwainResult enabled = m_session->EnableDS(nullptr);
        if (enabled != 0) return MapTwainResult(enabled);
        const _AKSTATUS waited = WaitForSource();
        if (waited != AKHARDWARE_STATUS_OK) return waited;
        if (m_session == nullptr) return AKHARDWARE_STATUS_USERCANCEL;
        // The buffer limits the source announces bound every memory
        // transfer; a source that announces none sets none.
        TW_SETUPMEMXFER setup{};
        m_minBufSize = 0;
        m_maxBufSize = 0;
        if (m_session->SetupMemXfer(&setup) == 0) {
            m_minBufSize = setup.MinBufSize;
            m_maxBufSize = setup.MaxBufSize;
        }
    }

    TW_IMAGEINFO info{};
    const TwainResult result = m_session->GetImageInfo(&info);
    if (result == 0) {
        pinfo->WidthPixels = info.ImageWidth;
        pinfo->PixelBits = info.BitsPerPixel;
        pinfo->WidthBytes = RoundUpTo4((info.BitsPerPixel * info.ImageWidth + 7) / 8);
        pinfo->Lines = info.ImageLength;
        pinfo->Xresolution = RoundedResolution(info.XResolution);
        pinfo->Yresolution = RoundedResolution(info.YResolution);
        switch (info.PixelType) {
        case TWPT_BW: pinfo->DataType = AKSCANMODE_BITONAL; break;
        case TWPT_GRAY: pinfo->DataType = info.BitsPerPixel <= 8 ? AKSCANMODE_GREY : AKSCANMODE_GREY16; break;
        case TWPT_RGB: pinfo->DataType = info.BitsPerPixel <= 24 ? AKSCANMODE_COLOR : AKSCANMODE_COLOR48; break;
        default: break;
        }
        pinfo->Compression = info.Compression == TWCP_JPEG ? (pinfo->Compression | 1) : 0;
    }
    pinfo->LinesScanned = 0;
    if (pinfo->PagesScanned != 0 && pinfo->Duplex != 0) pinfo->ActiveSide = pinfo->ActiveSide == 0 ? 1 : 0;
    ReadPageInformation(pinfo);
    ReadDuplexState(pinfo);
    m_bytesTransferred = 0;
    m_bytesExpected = static_cast<ULONG>(pinfo->Lines) * static_cast<ULONG>(pinfo->WidthBytes);
    m_sourceRowBytes = 0;
    m_carriedRows.clear();
    m_sourceDone = false;
    return MapTwainResult(result);
}

bool CTWAINwrap::TransferLength(ULONG size, ULONG rowBytes, ULONG* length) const
{
    ULONG usable = size;
    if (m_maxBufSize != 0) usable = std::min(usable, m_maxBufSize);
    if (usable < m_minBufSize) return false;
    *length = rowBytes * (usable / rowBytes);
    // Whole rows that fall below the minimum: the buffer as it is, which the
    // source fills with the whole rows it holds.
    if (*length < m_minBufSize) *length = usable;
    return true;
}

void CTWAINwrap::EndPage() { m_bytesTransferred = m_bytesExpected; }

ULONG CTWAINwrap::DeliverCarriedRows(_AKSCANINFO* pinfo, BYTE* buffer, ULONG size, bool* ended)
{
    const auto rowBytes = static_cast<size_t>(pinfo->WidthBytes);
    const size_t count = std::min(m_carriedRows.size() / rowBytes, size / rowBytes) * rowBytes;
    std::copy(m_carriedRows.begin(), m_carriedRows.begin() + static_cast<std::ptrdiff_t>(count), buffer);
    m_carriedRows.erase(m_carriedRows.begin(), m_carriedRows.begin() + static_cast<std::ptrdiff_t>(count));
    m_bytesTransferred += static_cast<ULONG>(count);
    pinfo->LinesScanned = static_cast<LONG>(m_bytesTransferred / rowBytes);
    if (m_sourceDone && m_carriedRows.empty()) {
        EndPage();
        *ended = true;
    }
    return static_cast<ULONG>(count);
}

ULONG CTWAINwrap::ReadRows(_AKSCANINFO* pinfo, BYTE* buffer, ULONG size, _AKSTATUS* outcome, bool* ended)
{
    const auto launcherRow = static_cast<ULONG>(pinfo->WidthBytes);
    const ULONG pixelBytes = (static_cast<ULONG>(std::max<LONG>(pinfo->WidthPixels, 0)) *
                                  static_cast<ULONG>(std::max<LONG>(pinfo->PixelBits, 0)) +
                              7) /
                             8;
    TW_IMAGEMEMXFER transfer{};
    transfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
    // Whole rows of the source's length once it told it (of the launcher's
    // before its first transfer).
    ULONG length = 0;
    if (!TransferLength(size, m_sourceRowBytes != 0 ? m_sourceRowBytes : launcherRow, &length)) {
        // No transfer into a buffer the source does not take: the page
        // ends with this status instead of garbled rows.
        *outcome = AKHARDWARE_STATUS_OUT_OF_MEMORY;
        return 0;
    }
    transfer.Memory.Length = length;
    transfer.Memory.TheMem = buffer;
    const TwainResult result = m_session->ImageMemXfer(&transfer);
    *outcome = MapTwainResult(result);
    ULONG written = 0;
    if (*outcome == AKHARDWARE_STATUS_OK) {
        // The source cannot have written more than it was given room for.
        // (The structure is 2-byte packed: its fields are taken as values.)
        const ULONG claimed = transfer.BytesWritten;
        const ULONG received = std::min(claimed, length);
        const ULONG announced = transfer.BytesPerRow;
        const ULONG sourceRow = announced != 0 ? announced : launcherRow;
        if (sourceRow < pixelBytes) {
            // Rows shorter than their pixels: nothing of it can be placed.
            *outcome = AKHARDWARE_STATUS_FAIL;
        } else {
            m_sourceRowBytes = sourceRow;
            const ULONG rows = received / sourceRow;
            const ULONG fit = std::min(rows, size / launcherRow);
            const size_t carriedBefore = m_carriedRows.size();
            RepackRows(buffer, rows, fit, TransferRowLayout{sourceRow, launcherRow, pixelBytes}, &m_carriedRows);
            written = fit * launcherRow;
            if (pinfo->PixelBits >= 24) {
                ExchangeRedAndBlue(buffer, written, pinfo->WidthBytes, pinfo->WidthPixels, pinfo->PixelBits);
                ExchangeRedAndBlue(m_carriedRows.data() + carriedBefore, m_carriedRows.size() - carriedBefore,
                                   pinfo->WidthBytes, pinfo->WidthPixels, pinfo->PixelBits);
            }
        }
    }
    m_bytesTransferred += written;
    pinfo->LinesScanned = static_cast<LONG>(m_bytesTransferred / launcherRow);
    if (result == TWRC_XFERDONE) {
        ReadPageCapabilities();
        ReadPageInformation(pinfo);
        m_sourceDone = true;
        if (m_carriedRows.empty()) {
            EndPage();
            *ended = true;
        }
    }
    return written;
}

ULONG CTWAINwrap::Read(_AKSCANINFO* pinfo, BYTE* buffer, ULONG size, _AKSTATUS* status, bool* pageEnded)
{
    bool ended = false;
    _AKSTATUS outcome = AKHARDWARE_STATUS_OK;
    ULONG written = 0;
    if (pageEnded != nullptr) *pageEnded = false;
    if (pinfo == nullptr || m_session == nullptr) {
        outcome = AKHARDWARE_STATUS_FAIL;
    } else if (pinfo->WidthBytes <= 0 || buffer == nullptr) {
        // No whole line can be asked for (and the line count divides by the
        // line's length).
        outcome = AKHARDWARE_STATUS_FAIL;
    } else if (!m_carriedRows.empty()) {
        written = DeliverCarriedRows(pinfo, buffer, size, &ended);
    } else if (m_bytesTransferred >= m_bytesExpected) {
        ended = true;
    } else if ((pinfo->Compression & 1) == 0) {
        written = ReadRows(pinfo, buffer, size, &outcome, &ended);
    } else {
        // A compressed page's bytes are the stream's, taken as they come.
        const auto widthBytes = static_cast<ULONG>(pinfo->WidthBytes);
        ULONG length = 0;
        if (!TransferLength(size, widthBytes, &length)) {
            outcome = AKHARDWARE_STATUS_OUT_OF_MEMORY;
        } else {
            TW_IMAGEMEMXFER transfer{};
            transfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
            transfer.Memory.Length = length;
            transfer.Memory.TheMem = buffer;
            const TwainResult result = m_session->ImageMemXfer(&transfer);
            outcome = MapTwainResult(result);
            const ULONG claimed = transfer.BytesWritten;
            const ULONG received = std::min(claimed, length);
            m_bytesTransferred += received;
            if (outcome == AKHARDWARE_STATUS_OK) written = received;
            pinfo->LinesScanned = static_cast<LONG>(m_bytesTransferred / widthBytes);
            if (result == TWRC_XFERDONE) {
                ReadPageCapabilities();
                EndPage();
                ended = true;
                ReadPageInformation(pinfo);
            }
        }
    }
    m_lastTransferStatus = outcome;
    if (status != nullptr) *status = outcome;
    if (pageEnded != nullptr) *pageEnded = ended;
    return written;
}

_AKSTATUS CTWAINwrap::Finish(_AKSCANINFO* pinfo)
{
    if (pinfo != nullptr) pinfo->Value = 0;
    if (m_session == nullptr) return AKHARDWARE_STATUS_OK;
    if (pinfo != nullptr && pinfo->ScanDirection > 100) {
        TW_UINT32 direction = static_cast<TW_UINT32>(pinfo->ScanDirection);
        if (m_session->SendCustomMessage(source_caps::kScanDirectionMessage, &direction) == kTwainBummer)
            return CloseSessionAndFail(AKHARDWARE_STATUS_FAIL);
    }
    bool pending = false;
    TW_UINT32 endOfJob = 0;
    const TwainResult result = m_session->EndXfer(&pending, &endOfJob);
    m_morePages = pending;
    if (pinfo != nullptr) pinfo->Endorser = static_cast<LONG>(endOfJob);
    const _AKSTATUS status = MapTwainResult(result);
    if (pending && status == AKHARDWARE_STATUS_OK) return AKHARDWARE_STATUS_OK;

    m_transferStarted = false;
    if (status == AKHARDWARE_STATUS_OK && m_lastTransferStatus == AKHARDWARE_STATUS_OK) {
        m_feederExhausted = true;
        if (pinfo != nullptr) pinfo->Value = 1;
    }
    m_session->DisableDS();
    return status;
}

_AKSTATUS CTWAINwrap::Cancel()
{
    // The transfer ends, pending transfers go and the source is disabled,
    // each as the source's state allows.
    if (m_session != nullptr) m_session->StepDownToOpen();
    m_transferStarted = false;
    m_morePages = false;
    m_feederExhausted = true;
    return AKHARDWARE_STATUS_OK;
}
