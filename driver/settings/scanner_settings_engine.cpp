/*
 * Takes in the scanner's identity blocks and answers small questions from them. Init copies the
 * blocks into this object, resets the settings and, on success, publishes the blocks to the
 * process-wide cache. The timeout setters then change only the object's NVRAM copy, and the
 * imprinter's records bypass the object and go straight to their own cache.
 */
#include "driver/settings/scanner_settings_engine.h"

#include "driver/settings/imprinter_identity_cache.h"
#include "driver/settings/model_folder.h"
#include "driver/settings/scanner_identity_cache.h"

CScannerSettings_Engine::CScannerSettings_Engine() = default;

CScannerSettings_Engine::~CScannerSettings_Engine() = default;

bool CScannerSettings_Engine::IsDeviceInfoValid()
{
    return m_EngineInq.Get(InquiryField::ProductQualifier) != 0 && m_EngineNVMData.Get(NVRAMField::BornDay) != 0;
}

// Neither the scanner nor the process's identity cache sees this value here, and a later Init or
// SetNVRAMData overwrites it.
void CScannerSettings_Engine::SetSleepTimeout(WORD wValue) { m_EngineNVMData.Set(NVRAMField::PowerSavingTime, wValue); }

void CScannerSettings_Engine::SetOffTimeout(WORD wValue) { m_EngineNVMData.Set(NVRAMField::PowerOffTime, wValue); }

void CScannerSettings_Engine::SetERPTimeout(WORD wValue) { m_EngineNVMData.Set(NVRAMField::ERPTime, wValue); }

bool CScannerSettings_Engine::IsTwoByteGamma()
{
    return IsTwoByteGammaEngine(m_EngineInq.Get(InquiryField::ASICShadingTableType));
}

BSTR CScannerSettings_Engine::GetCurrent(const WCHAR*, const WCHAR*, MSXML6StoreBSTR&) { return GetCurrent(); }

bool CScannerSettings_Engine::InitImprInquiry(const ImprInquiryRecord& inquiry, const ImprInfoRecord& info,
                                              const ImprNVMDataRecord& nvram)
{
    bool result = true;
    FUNC_TRACE(u"InitImprInquiry");
    FUNC_TRACE_INPUT(SetReturnBool, &result);
    CacheImprinterIdentity(ImprinterIdentity{inquiry, info, nvram});
    FUNC_TRACE_END();
    return result;
}

bool CScannerSettings_Engine::Init(const EngineInquiryData& inquiry, const EngineNVRAMData& nvram,
                                   const WCHAR* strTWAINDSVersion, const WCHAR* strDriverVersion,
                                   CPYREngineLLD* pDriver)
{
    bool result = false;
    FUNC_TRACE(u"Init");
    FUNC_TRACE_INPUT(SetReturnBool, &result);
    LOG_INFO_MSG(u"EngineInq.ProductQualifier = 0x%X,  EngineNVMData.BornDay = %d",
                 static_cast<unsigned>(inquiry.Get(InquiryField::ProductQualifier)),
                 static_cast<int>(nvram.Get(NVRAMField::BornDay)));

    // The folder is derived from the model name, so the name must be set before Init; the switches
    // are then read from that folder.
    m_strModelFolder = ModelFolderOf(m_strModelName);
    m_HWIPSwitches.ReadFrom(m_strModelFolder);

    m_pDriver = pDriver;
    m_strTWAINDSVersion = strTWAINDSVersion != nullptr ? strTWAINDSVersion : u"";
    m_strDriverVersion = strDriverVersion != nullptr ? strDriverVersion : u"";
    m_EngineInq = inquiry;
    m_EngineNVMData = nvram;

    // The members above are filled before Reset runs, and the cache only after it succeeds, so a
    // failed Init leaves the previously cached blocks in place.
    if (!Reset()) {
        LOG_ERROR_MSG(u"Init failed because Reset() failed");
    } else {
        CacheScannerIdentity(m_EngineInq, m_EngineNVMData);
        result = true;
    }
    FUNC_TRACE_END();
    return result;
}

std::u16string CScannerSettings_Engine::GetImageSourceID() const
{
    // The third set wins when both flags are set. GetWindowDescription and TruncationInUse test in
    // the same order, which keeps ID, window and truncation from one set.
    if (m_bThirdSetSelected) return m_strThirdSourceID;
    if (m_bBackSideSelected) return m_strBackSourceID;
    return m_strFrontSourceID;
}
