// ExecControl: the paper and lamp controls of the supported-settings
// document. The element the client's XPath selects names the control by its
// Type; Load only checks the media, Rewind and Eject move the sheet once
// the check passed (their own results are not looked at), Lamp switches
// the lamp of a classic engine.
#include "driver/api/lld_result_codes.h"
#include "driver/api/lld_status_values.h"
#include "driver/common/byte_order.h"
#include "driver/device/engine_generation_ops.h"
#include "driver/device/engine_scan_payloads.h"
#include "driver/pyr_engine_lld.h"
#include "support/xml/msxml6_store_stl.h"

// Drops the status byte, as ExecControl needs just the result code.
DWORD CPYREngineLLD::MediaCheckForControl()
{
    BYTE status = 0;
    return MediaCheck(status);
}

// Works in two stages. The first checks the call and reads the control's Type from the
// supported-settings document, without sending a control command; the second runs the control. An
// error in the first stage returns before any paper or lamp command.
DWORD CPYREngineLLD::ExecControl(const void* pvBufIn, size_t stSizeIn, const WCHAR* strXMLIn)
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"ExecControl");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result, u"stSizeIn = %d, strControl = %s", static_cast<int>(stSizeIn),
                     strXMLIn != nullptr ? strXMLIn : u"");
    std::u16string type;
    DWORD value = 0;
    if (m_ulStatus != PYRLLD_STATUS_LOCKED) {
        LOG_ERROR_MSG(u"ExecControl failed because m_ulStatus is %d", static_cast<int>(m_ulStatus));
        result = LLD_ERR_WRONG_SEQUENCE;
    } else if (pvBufIn == nullptr || stSizeIn < 4) {
        LOG_ERROR_MSG(u"ExecControl failed because stSizeIn = %d", static_cast<int>(stSizeIn));
        result = LLD_ERR_INVALID_PARAMETER;
    } else {
        // Used as a flag by Rewind, Eject and Lamp, where any nonzero value counts as true. Load
        // ignores it, yet the four bytes are still required.
        value = LoadLE32(static_cast<const BYTE*>(pvBufIn));
        // The string belongs to this method and is freed once after the chain of checks, whichever
        // of them failed.
        BSTR supported = m_pSettings->GetSupported();
        MSXML6StoreSTL store;
        std::u16string name;
        if (supported == nullptr || !store.Initialize() || !store.ParseXML(supported)) {
            LOG_ERROR_MSG(u"ExecControl failed because ParseXML failed");
            result = LLD_ERR_INTERNAL;
        } else if (strXMLIn == nullptr || !store.SetContext(strXMLIn)) {
            LOG_ERROR_MSG(u"ExecControl failed because SetContext failed - %s", strXMLIn != nullptr ? strXMLIn : u"");
            result = LLD_ERR_INVALID_VALUE;
        } else if (!store.GetAttribute(u"Name", name)) {
            LOG_ERROR_MSG(u"ExecControl failed because GetAttribute Name");
            result = LLD_ERR_INVALID_VALUE;
        } else if (name != u"Control") {
            // The XPath has to select an element whose Name attribute is Control; other settings
            // in the same document are not executable.
            LOG_ERROR_MSG(u"ExecControl failed because of unsupported function - %s", name.c_str());
            result = LLD_ERR_INVALID_VALUE;
        } else if (!store.GetAttribute(u"Type", type)) {
            LOG_ERROR_MSG(u"ExecControl failed because GetAttribute \"Type\" failed");
            result = LLD_ERR_INVALID_VALUE;
        }
        if (supported != nullptr) SysFreeString(supported);
    }
    // This early return needs its own FUNC_TRACE_END, as the one at the end of the method is not
    // reached.
    if (result != LLD_ERR_OK) {
        FUNC_TRACE_END();
        return result;
    }

    // Tells which command set the engine speaks, and so which of the paired calls below may be
    // sent.
    const bool second = m_EngineScanner.m_bNewCommandSet;
    // Before a sheet moves: give back unit 2 and stop a started imprinter.
    const auto leaveScan = [&] {
        // The flag is cleared together with the release, so a later control does not give back
        // unit 2 a second time.
        if (m_bUnit2Reserved) {
            ReleaseUnitOfGeneration(m_EngineScanner, 2);
            m_bUnit2Reserved = false;
        }
        StopImprinterAfterRelease();
    };
    const auto checkMedia = [&] {
        // The timeout is a member that stays in force for later commands, so it is set anew here
        // instead of relying on what the last operation left.
        m_EngineScanner.m_dwTimeout = m_dwNormalTimeout;
        const DWORD code = MediaCheckForControl();
        if (code != LLD_ERR_OK) {
            LOG_ERROR_MSG(u"ExecControl failed because MediaCheck failed with %d", static_cast<int>(code));
        }
        return code;
    };

    if (type == u"Load") {
        result = checkMedia();
    } else if (type == u"Rewind") {
        if (value == 0) {
            // A value of 0 answers LLD_ERR_OK without even a media check.
            LOG_WARN_MSG(u"Rewind (false) does nothing");
        } else if ((result = checkMedia()) == LLD_ERR_OK) {
            // The long timeout covers the release, the imprinter stop and the paper movement. It
            // is put back afterwards, or later commands would wait as long.
            m_EngineScanner.m_dwTimeout = m_dwLongTimeout;
            leaveScan();
            if (second) m_EngineScanner.SendPaperControlNew(kPaperControlRewind);
            m_EngineScanner.m_dwTimeout = m_dwNormalTimeout;
        }
    } else if (type == u"Eject") {
        if (value == 0) {
            LOG_WARN_MSG(u"Eject (false) does nothing");
        } else if ((result = checkMedia()) == LLD_ERR_OK) {
            // Three ways to eject: with m_bSecondGeneration the scan is left first and a paper
            // control follows under the long timeout. Otherwise the command set decides between
            // ObjectPositionNew and ObjectPosition, both under the normal timeout that checkMedia
            // has set.
            if (m_bSecondGeneration) {
                m_EngineScanner.m_dwTimeout = m_dwLongTimeout;
                leaveScan();
                if (second) m_EngineScanner.SendPaperControlNew(kPaperControlEject);
                m_EngineScanner.m_dwTimeout = m_dwNormalTimeout;
            } else if (second) {
                m_EngineScanner.ObjectPositionNew();
            } else {
                m_EngineScanner.ObjectPosition();
            }
        }
    } else if (type == u"Lamp") {
        // The order of the test matters: with the new command set LampControl is not called and
        // the control answers success. Otherwise a value of 1 or 2 switches the lamp on and 0
        // switches it off.
        if (!second && !m_EngineScanner.LampControl(value != 0)) {
            LOG_ERROR_MSG(u"ExecControl failed because LampControl() failed");
            // A failure without a recorded error still has to answer an error.
            result = m_EngineScanner.m_dwLastError != 0 ? m_EngineScanner.m_dwLastError : LLD_ERR_INTERNAL;
        }
    } else {
        // Reached when the document offers a Type other than the four above; the comparison is
        // case-sensitive.
        LOG_ERROR_MSG(u"ExecControl failed because of unsupported control");
        result = LLD_ERR_INVALID_VALUE;
    }
    FUNC_TRACE_END();
    return result;
}
