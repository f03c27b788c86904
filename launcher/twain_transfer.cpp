// The page transfer: the source is enabled without its user interface, the
// launcher's thread is pumped until the source has a page ready, and each
// page comes over in memory transfers straight into the launcher's buffer.
#include <cmath>
#include <cstring>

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

// The source's RGB pixels become the launcher's BGR: the first and the
// third channel of every whole pixel of every whole line change places (two
// bytes each for 48-bit pixels).
void ExchangeRedAndBlue(BYTE* bytes, ULONG count, LONG widthBytes, LONG widthPixels, LONG pixelBits)
{
    const LONG pixelBytes = pixelBits / 8;
    const LONG channelBytes = pixelBits % 24 == 0 ? pixelBits / 24 : 1;
    if (pixelBytes < 3 * channelBytes || widthBytes <= 0) return;
    const LONG pixels = std::min(widthPixels, widthBytes / pixelBytes);
    for (ULONG line = 0; line + static_cast<ULONG>(widthBytes) <= count; line += static_cast<ULONG>(widthBytes)) {
        BYTE* pixel = bytes + line;
        for (LONG i = 0; i < pixels; ++i, pixel += pixelBytes) {
            for (LONG b = 0; b < channelBytes; ++b) std::swap(pixel[b], pixel[2 * channelBytes + b]);
        }
    }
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
        const TwainResult enabled = m_session->EnableDS(nullptr);
        if (enabled != 0) return MapTwainResult(enabled);
        const _AKSTATUS waited = WaitForSource();
        if (waited != AKHARDWARE_STATUS_OK) return waited;
        if (m_session == nullptr) return AKHARDWARE_STATUS_USERCANCEL;
        TW_SETUPMEMXFER setup{};
        m_session->SetupMemXfer(&setup);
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
    return MapTwainResult(result);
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
    } else if (m_bytesTransferred >= m_bytesExpected) {
        ended = true;
    } else {
        const ULONG widthBytes = static_cast<ULONG>(pinfo->WidthBytes);
        TW_IMAGEMEMXFER transfer{};
        transfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        transfer.Memory.Length = widthBytes * (size / widthBytes);
        transfer.Memory.TheMem = buffer;
        const TwainResult result = m_session->ImageMemXfer(&transfer);
        outcome = MapTwainResult(result);
        // The source cannot have written more than it was given room for.
        const ULONG claimed = transfer.BytesWritten;
        const ULONG room = transfer.Memory.Length;
        const ULONG received = std::min(claimed, room);
        m_bytesTransferred += received;
        if (outcome == AKHARDWARE_STATUS_OK) {
            written = received;
            if ((pinfo->Compression & 1) == 0 && pinfo->PixelBits >= 24)
                ExchangeRedAndBlue(buffer, received, pinfo->WidthBytes, pinfo->WidthPixels, pinfo->PixelBits);
        }
        pinfo->LinesScanned = static_cast<LONG>(m_bytesTransferred / widthBytes);
        if (result == TWRC_XFERDONE) {
            ReadPageCapabilities();
            m_bytesTransferred = m_bytesExpected;
            ended = true;
            ReadPageInformation(pinfo);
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
    if (m_session != nullptr) {
        m_session->EndXfer(nullptr, nullptr);
        m_session->ResetXfer();
        m_session->DisableDS();
    }
    m_transferStarted = false;
    m_morePages = false;
    m_feederExhausted = true;
    return AKHARDWARE_STATUS_OK;
}
