// The input tray's height and the imprinter question of the settings model.
#include "driver/api/lld_result_codes.h"
#include "driver/pyr_engine_lld.h"

DWORD CPYREngineLLD::SetTrayHeight(WORD wHeight)
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"SetTrayHeight");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result, u"height = %d", static_cast<int>(wHeight));
    // The tray command exists only in the second generation. A height that
    // was not set never answers success.
    if (!m_EngineScanner.m_bNewCommandSet) {
        result = m_EngineScanner.m_dwLastError != 0 ? m_EngineScanner.m_dwLastError : LLD_ERR_NOT_IMPLEMENTED;
    } else if (!m_EngineScanner.SendTrayHeight(wHeight)) {
        result = m_EngineScanner.m_dwLastError != 0 ? m_EngineScanner.m_dwLastError : LLD_ERR_INTERNAL;
    }
    FUNC_TRACE_END();
    return result;
}

DWORD CPYREngineLLD::FindImprinter(bool& bPresent)
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"FindImprinter");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result);
    bPresent = m_EngineScanner.m_bHasImprinter;
    FUNC_TRACE_END();
    return result;
}
