// PollSensor: the paper, cover and lock sensors named in the
// supported-settings document.
#include "driver/api/lld_result_codes.h"
#include "driver/api/lld_status_values.h"
#include "driver/device/engine_generation_ops.h"
#include "driver/device/scanner_error_codes.h"
#include "driver/panel/supported_element.h"
#include "driver/pyr_engine_lld.h"

namespace {

constexpr BYTE kMediaValid = 0x01;
// These two bits tell where the paper lies, and they count only when kMediaValid is set. A status
// of 0x21 is valid with place 0x20, the front tray; 0x20 alone says nothing is loaded.
constexpr BYTE kMediaPlaceMask = 0x30;
constexpr BYTE kMediaADFLoaded = 0x00;
constexpr BYTE kMediaRearTrayLoaded = 0x10;
constexpr BYTE kMediaFrontTrayLoaded = 0x20;

}  // namespace

DWORD CPYREngineLLD::PollSensor(void* pvBufOut, const WCHAR* strSensor)
{
    DWORD result = LLD_ERR_OK;
    DWORD state = 0;
    FUNC_TRACE(u"PollSensor");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result, u"strSensor = %s", PathForLog(strSensor));
    result = PollSensorState(strSensor, state);
    // The four bytes are written on failure too, as 0, so the caller never reads a state left from
    // an earlier poll.
    if (pvBufOut != nullptr) StoreDwordAt(pvBufOut, result == LLD_ERR_OK ? state : 0);
    FUNC_TRACE_END();
    return result;
}

// Selects the sensor element, then answers from one of two device commands: a media check for
// paper, or the unit-ready test for cover and lock. Any return other than LLD_ERR_OK leaves state
// at 0.
DWORD CPYREngineLLD::PollSensorState(const WCHAR* strSensor, DWORD& state)
{
    state = 0;
    if (m_ulStatus != PYRLLD_STATUS_LOCKED) {
        LOG_ERROR_MSG(u"PollSensor failed because m_ulStatus is %d", static_cast<int>(m_ulStatus));
        return LLD_ERR_WRONG_SEQUENCE;
    }
    MSXML6StoreSTL store;
    if (const DWORD loaded = LoadPanelElement(u"PollSensor", strSensor, store); loaded != LLD_ERR_OK) return loaded;
    const std::optional<std::u16string> usage = ElementAttribute(store, u"Usage");
    std::optional<std::u16string> type;
    // A missing Usage and one other than "Poll" are treated alike: type stays empty, and the
    // shared check below turns that into LLD_ERR_INVALID_VALUE.
    if (!usage || *usage != u"Poll") {
        LOG_ERROR_MSG(u"PollSensor failed because GetAttribute \"Usage\" failed");
    } else {
        type = ElementAttribute(store, u"Type");
        if (!type) LOG_ERROR_MSG(u"PollSensor failed because GetAttribute \"Type\" failed");
    }
    if (!type || (*type != u"Media" && *type != u"Cover" && *type != u"Lock")) {
        LOG_ERROR_MSG(u"PollSensor failed because of unrecognized sensor type or bad XPath");
        return LLD_ERR_INVALID_VALUE;
    }

    if (*type == u"Media") {
        // Sensor item, its List, the Sensors element: the document source.
        static constexpr const char16_t* kSeekTexts[] = {u"PollSensor failed because SeekParent_0 failed",
                                                         u"PollSensor failed because SeekParent_1 failed",
                                                         u"PollSensor failed because SeekParent_2 failed"};
        // Each pass moves the store's context one level up for good, so attributes read afterwards
        // belong to the document source. The sensor's own Type had to be read before this.
        for (const char16_t* failure : kSeekTexts) {
            if (!store.SetContext(u"..")) {
                LOG_ERROR_MSG(failure);
                return LLD_ERR_INTERNAL;
            }
        }
        const std::optional<std::u16string> sourceType = ElementAttribute(store, u"Type");
        // A missing Type compares unequal to both texts, so past this check sourceType is known to
        // hold a value and can be dereferenced.
        if (sourceType != std::optional<std::u16string>(u"ADF") &&
            sourceType != std::optional<std::u16string>(u"Feeder")) {
            LOG_ERROR_MSG(u"PollSensor failed because of unsupported document source");
            return LLD_ERR_INVALID_VALUE;
        }
        // Only the ID "RearTray" selects the rear tray; a feeder with another ID, or none, is
        // matched against the front tray.
        const bool rearTray = ElementAttribute(store, u"ID") == std::optional<std::u16string>(u"RearTray");
        m_EngineScanner.m_dwTimeout = m_dwNormalTimeout;
        BYTE status = 0;
        if (!MediaCheckOfGeneration(m_EngineScanner, status)) {
            const DWORD error = m_EngineScanner.m_dwLastError;
            LOG_ERROR_MSG(u"PollSensor failed because MediaCheck failed with %d", static_cast<int>(error));
            return error;
        }
        // With the valid bit clear the poll still succeeds and reports 0, no paper.
        if ((status & kMediaValid) != 0) {
            const BYTE place = status & kMediaPlaceMask;
            // The place must match the source asked about. Status 0x11 gives 1 for the rear tray,
            // but 0 for the ADF and the front tray.
            if (*sourceType == u"ADF") state = place == kMediaADFLoaded ? 1 : 0;
            else state = place == (rearTray ? kMediaRearTrayLoaded : kMediaFrontTrayLoaded) ? 1 : 0;
        }
        return LLD_ERR_OK;
    }

    // Cover and lock: the unit's readiness tells.
    const DWORD activeError = *type == u"Cover" ? SCANERR_ADF_COVER_OPEN : SCANERR_LOCKED;
    m_EngineScanner.m_dwTimeout = m_dwNormalTimeout;
    // A ready unit has neither condition, so both sensors read 0.
    if (TestUnitReadyOfGeneration(m_EngineScanner)) return LLD_ERR_OK;
    // Only the error that belongs to the polled sensor becomes state 1. When a Cover poll meets
    // SCANERR_LOCKED, that code is returned as a failure, since the cover's position stays
    // unknown.
    if (m_EngineScanner.m_dwLastError == activeError) {
        state = 1;
        return LLD_ERR_OK;
    }
    return m_EngineScanner.m_dwLastError;
}
