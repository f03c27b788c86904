// The adapter core: the launcher's commands and the steps of a scan.
#include "launcher/ak4pyrhal.h"

#include <cstdio>
#include <cstring>

#include "launcher/pyr_module.h"
#include "platform/com/activation.h"
#include "platform/com/variant.h"
#include "support/logging/func_trace.h"

namespace {

// Either of the two top bits marks an error, so 0x80000000 and 0xC0000000 both count while
// 0x00000001 does not.
bool IsError(_AKSTATUS status) { return (static_cast<ULONG>(status) & 0xC0000000u) != 0; }

// Size of the caller's buffer for AKSCAN_GET_NETWORKNAME: at most 13 characters and the
// terminator.
constexpr ULONG kNetworkNameBuffer = 14;

// The OEM1 image-processing module and its feature query.
constexpr CLSID CLSID_PYRImageProcessingModule = {
    0x6789B04B, 0x49DC, 0x4A13, {0xA4, 0x77, 0xD3, 0x57, 0x1C, 0x42, 0x28, 0x4E}};
constexpr LONG kFeatureQueryControlWord = static_cast<LONG>(0x80000023u);

}  // namespace

CAK4PYRHAL::CAK4PYRHAL()
{
    FUNC_TRACE(u"ctor<AK4PYRHAL>");
    (void)funcTrace_;
}

CAK4PYRHAL::~CAK4PYRHAL()
{
    FUNC_TRACE(u"~ctor(AK4PYRHAL)");
    (void)funcTrace_;
}

// Needs m_twain, which this class never creates in the code here; CJ82_Scanner::Initialize makes
// it before calling down.
_AKSTATUS CAK4PYRHAL::Initialize(_AKSCANINFO* pinfo)
{
    if (!m_twain) return AKHARDWARE_STATUS_FAIL;
    // The data source is loaded from the path the device key names, never
    // searched for: only a full path is taken.
    const std::u16string& path = m_dataSourcePath;
    // Setting bit 0x20 folds upper case to lower, so 'C' (0x43) becomes 'c' (0x63). The third
    // character must be a separator: "C:\ds" passes, while "C:ds", which depends on the drive's
    // current folder, is refused.
    const bool drivePath = path.size() >= 3 && ((path[0] | 0x20) >= u'a' && (path[0] | 0x20) <= u'z') &&
                           path[1] == u':' && (path[2] == u'\\' || path[2] == u'/');
    const bool uncPath = path.size() >= 3 && path[0] == u'\\' && path[1] == u'\\';
    if (!drivePath && !uncPath) return AKHARDWARE_STATUS_FAIL;
    return m_twain->Initialize(pinfo, path.c_str());
}

// Without a wrapper nothing was opened, so closing, finishing and cancelling report success,
// whereas steps that need the source report failure.
_AKSTATUS CAK4PYRHAL::Uninitialize() { return m_twain ? m_twain->Uninitialize() : AKHARDWARE_STATUS_OK; }

_AKSTATUS CAK4PYRHAL::GetADFStatus() { return m_twain ? m_twain->GetADFStatus() : AKHARDWARE_STATUS_FAIL; }

// Completes the caller's structure before the wrapper sees it: size, depth and row length are
// derived here and overwrite what the caller put in those fields.
_AKSTATUS CAK4PYRHAL::Config(_AKSCANINFO* pinfo)
{
    if (pinfo == nullptr) return AKHARDWARE_STATUS_FAIL;
    m_pageEnded = false;
    pinfo->PagesScanned = 0;
    // Source data has no image geometry, so this mode leaves before the window is evaluated and
    // m_duplex keeps its earlier value.
    if (pinfo->DataType == AKSCANMODE_DSDATA) return m_twain ? m_twain->ConfigDSData(pinfo) : AKHARDWARE_STATUS_FAIL;
    m_duplex = pinfo->Duplex != 0;
    // The extents act as the far edges of the window, not as its size: xPos 100 and xExtent 2550
    // give 2450 pixels.
    pinfo->Lines = pinfo->Window.yExtent - pinfo->Window.yPos;
    pinfo->WidthPixels = pinfo->Window.xExtent - pinfo->Window.xPos;
    switch (pinfo->DataType) {
    case AKSCANMODE_GREY: pinfo->PixelBits = 8; break;
    case AKSCANMODE_COLOR: pinfo->PixelBits = 24; break;
    default: pinfo->PixelBits = 1; break;
    }
    // Rounds a row up to whole bytes: 2550 pixels take (2550 * 1 + 7) / 8 = 319 bytes at 1 bit and
    // 7650 at 24 bits.
    pinfo->WidthBytes = (pinfo->WidthPixels * pinfo->PixelBits + 7) / 8;
    return m_twain ? m_twain->Config(pinfo) : AKHARDWARE_STATUS_FAIL;
}

_AKSTATUS CAK4PYRHAL::Start(_AKSCANINFO* pinfo)
{
    m_pageEnded = false;
    return m_twain ? m_twain->Start(pinfo) : AKHARDWARE_STATUS_FAIL;
}

// Returns the bytes read and gives the status separately. A page's last bytes and its end can
// arrive in one read, so m_pageEnded holds the end back for the next call, which returns 0 bytes
// without touching the wrapper.
ULONG CAK4PYRHAL::ReadData(_AKSCANINFO* pinfo, BYTE* buffer, ULONG size, _AKSTATUS* status)
{
    _AKSTATUS outcome = AKHARDWARE_STATUS_OK;
    ULONG count = 0;
    if (m_pageEnded) {
        // The read after the one that completed a page is always empty.
        m_pageEnded = false;
        m_lastStatus = AKHARDWARE_STATUS_OK;
    } else if (!m_twain) {
        outcome = AKHARDWARE_STATUS_FAIL;
    } else {
        bool ended = false;
        count = m_twain->Read(pinfo, buffer, size, &outcome, &ended);
        // An end that comes with no bytes is already the empty read the caller waits for; setting
        // the flag then would produce a second one.
        if (ended && count != 0) m_pageEnded = true;
    }
    // AKHARDWARE_STATUS_BACKSIDE is passed to the caller but is not kept as the last status, and a
    // good read does not erase an earlier error.
    if (outcome != AKHARDWARE_STATUS_OK && outcome != AKHARDWARE_STATUS_BACKSIDE) m_lastStatus = outcome;
    if (status != nullptr) *status = outcome;
    return count;
}

_AKSTATUS CAK4PYRHAL::Finish(_AKSCANINFO* pinfo)
{
    if (pinfo != nullptr) pinfo->LinesScanned = 0;
    m_pageEnded = false;
    return m_twain ? m_twain->Finish(pinfo) : AKHARDWARE_STATUS_OK;
}

_AKSTATUS CAK4PYRHAL::Cancel() { return m_twain ? m_twain->Cancel() : AKHARDWARE_STATUS_OK; }

// Value carries the address of the event's name. Names other than DUPLEX and SIMPLEX are accepted
// without effect, and a Duplex that is already nonzero keeps its value.
_AKSTATUS CAK4PYRHAL::CustomizeEvent(_AKSCANINFO* pinfo)
{
    if (pinfo == nullptr) return AKHARDWARE_STATUS_OK;
    const char* name = PointerFromField<const char>(pinfo->Value);
    if (name == nullptr) return AKHARDWARE_STATUS_OK;
    if (std::strcmp(name, "DUPLEX") == 0) {
        if (pinfo->Duplex == 0) pinfo->Duplex = 1;
    } else if (std::strcmp(name, "SIMPLEX") == 0) {
        pinfo->Duplex = 0;
    }
    return AKHARDWARE_STATUS_OK;
}

// Queries answer through pinfo->Value and leave the status at OK, even when pinfo is null and
// nothing can be stored. A command without a case also ends as OK.
HRESULT CAK4PYRHAL::ScanCommand(_AKSCANCOMMAND cmd, _AKSCANINFO* pinfo, _AKSTATUS* statusOut)
{
    _AKSTATUS status = AKHARDWARE_STATUS_OK;
    switch (cmd) {
    case AKSCAN_INITIALIZE: status = Initialize(pinfo); break;
    case AKSCAN_UNINITIALIZE: status = Uninitialize(); break;
    case AKSCAN_GETADFSTATUS:
    case AKSCAN_GETADFSTATUSEX: status = GetADFStatus(); break;
    case AKSCAN_CANCELSCAN: status = Cancel(); break;
    case AKSCAN_CUSTOMIZE_EVENT: status = CustomizeEvent(pinfo); break;
    // Border fill is answered with 0 for the query, the state and the control command alike.
    case AKSCAN_GETBORDERFILLSUPPORT:
    case AKSCAN_ISBORDERFILLENABLED:
    case AKSCAN_CONTROLBORDERFILL:
        if (pinfo != nullptr) pinfo->Value = 0;
        break;
    case AKSCAN_GETMINHEIGHT:
        if (pinfo != nullptr) pinfo->Value = m_minHeight;
        break;
    case AKSCAN_GETMINWIDTH:
        if (pinfo != nullptr) pinfo->Value = m_minWidth;
        break;
    case AKSCAN_PUT_LIST_IN_FRIENDLY_NAME: PutListInFriendlyName(); break;
    case AKSCAN_SET_FRIENDLY_NUMBER:
        if (pinfo != nullptr) {
            m_friendlyNumber = pinfo->Value;
            // Number 0 selects the plain base name; number 2 turns "Stravo J82 Scanner" into
            // "Stravo J82 Scanner #2".
            if (m_friendlyNumber == 0) {
                m_friendlyName = m_baseFriendlyName.c_str();
            } else {
                char number[16];
                std::snprintf(number, sizeof number, "%d", static_cast<int>(m_friendlyNumber));
                m_friendlyName = CComBSTR(m_baseFriendlyName + u" #" + platform::Widen(number));
            }
            // The name decides which device the object stands for, so the search is repeated after
            // each change; its result is not reported to the caller.
            IsInstalled(nullptr);
        }
        break;
    case AKSCAN_GET_NETWORKNAME:
        if (pinfo != nullptr) {
            if (char* target = PointerFromField<char>(pinfo->Value)) {
                const std::string name = GetNetworkName();
                // The terminator is copied too, hence size() + 1. A name that does not fit yields
                // an empty string, not a shortened one.
                if (name.size() < kNetworkNameBuffer) std::memcpy(target, name.c_str(), name.size() + 1);
                else target[0] = 0;
            }
        }
        break;
    case AKSCAN_GET_MIN_ADF_LONG_DOC_LIMIT:
        if (pinfo != nullptr) pinfo->Value = m_minLongDocument;
        break;
    case AKSCAN_GET_SCANNER_TYPE:
        if (pinfo != nullptr) pinfo->Value = m_scannerType ? 2 : 1;
        break;
    default: break;
    }
    // Replaces the last status even with OK, so GetLastError reports the latest command, not the
    // latest failure.
    m_lastStatus = status;
    if (statusOut != nullptr) *statusOut = status;
    return S_OK;
}

// m_scanError lives across calls: AKSCAN_CONFIG and AKSCAN_START clear it, a failed start or read
// sets it, and AKSCAN_FINISH consults it.
HRESULT CAK4PYRHAL::Scan(_AKSCANCOMMAND cmd, _AKSCANINFO* pinfo, LONG size, BYTE* buffer, LONG* written)
{
    _AKSTATUS status = AKHARDWARE_STATUS_FAIL;
    switch (cmd) {
    case AKSCAN_CONFIG: {
        m_scanError = AKHARDWARE_STATUS_OK;
        const _AKSTATUS configured = Config(pinfo);
        // For this command written carries the status, not a byte count. It is how the caller
        // learns of a lamp warm-up, which returns S_OK.
        if (written != nullptr) *written = static_cast<LONG>(configured);
        return IsError(configured) && configured != AKHARDWARE_STATUS_LAMPWARMUP ? E_FAIL : S_OK;
    }
    case AKSCAN_START:
        m_scanError = AKHARDWARE_STATUS_OK;
        if (size <= 0 || buffer == nullptr || pinfo == nullptr) {
            if (written != nullptr) *written = 0;
            return static_cast<HRESULT>(AKHARDWARE_STATUS_FAIL);
        }
        status = Start(pinfo);
        if (IsError(status)) {
            m_scanError = status;
            return static_cast<HRESULT>(status);
        }
        // A successful start goes straight on to the first read, so AKSCAN_START already delivers
        // image bytes into the buffer.
        [[fallthrough]];
    case AKSCAN_SCAN: {
        // The caller's buffer: a size of its own and an address.
        if (size <= 0 || buffer == nullptr || pinfo == nullptr) {
            m_scanError = AKHARDWARE_STATUS_FAIL;
            if (written != nullptr) *written = 0;
            return static_cast<HRESULT>(AKHARDWARE_STATUS_FAIL);
        }
        const ULONG count = ReadData(pinfo, buffer, static_cast<ULONG>(size), &status);
        if (written != nullptr) *written = static_cast<LONG>(count);
        if (IsError(status)) {
            m_scanError = status;
            return static_cast<HRESULT>(status);
        }
        return S_OK;
    }
    case AKSCAN_FINISH:
        if (written != nullptr) *written = 0;
        status = Finish(pinfo);
        if (!IsError(status)) return S_OK;
        // When finishing fails after a skewed document, the skew is reported, as it tells more
        // than the failure that followed it.
        return static_cast<HRESULT>(m_scanError == AKHARDWARE_STATUS_DOCSKEW ? AKHARDWARE_STATUS_DOCSKEW : status);
    default: return S_OK;
    }
}

// Creates the module for a single question and releases it again. COM must be initialized on the
// calling thread, otherwise creation fails and the answer is false.
bool CAK4PYRHAL::QueryHalModuleFeature(const std::u16string& name)
{
    if (name.empty()) return false;
    IPYRModule* module = nullptr;
    if (FAILED(CoCreateInstance(CLSID_PYRImageProcessingModule, nullptr, CLSCTX_INPROC_SERVER, IID_IPYRModule,
                                reinterpret_cast<void**>(&module))) ||
        module == nullptr) {
        return false;
    }
    const CComBSTR text(name);
    BSTR out = nullptr;
    VARIANT in;
    VARIANT answer;
    VariantInit(&in);
    VariantInit(&answer);
    // Preset to false, so a module that succeeds without filling in the answer counts as not
    // having the feature.
    answer.vt = VT_BOOL;
    answer.boolVal = VARIANT_FALSE;
    const HRESULT hr = module->Control(kFeatureQueryControlWord, text, &out, &in, &answer);
    bool result = false;
    // Three outcomes: S_OK takes the module's answer, another success code means false, and a
    // failed query counts as true for "OEM1" alone.
    if (hr == S_OK) result = answer.vt == VT_BOOL && answer.boolVal == VARIANT_TRUE;
    else if (FAILED(hr)) result = name == u"OEM1";
    SysFreeString(out);
    VariantClear(&in);
    VariantClear(&answer);
    module->Release();
    return result;
}
