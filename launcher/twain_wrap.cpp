// The wrapper's session: initialising and ending it, the feeder state and
// the mapping of TWAIN results to the launcher's status codes.
#include "launcher/twain_wrap.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "launcher/twain_session_map.h"

CTWAINwrap::CTWAINwrap() = default;

// Uninitialize returns early when there is no session, so an explicit call before destruction does
// no harm.
CTWAINwrap::~CTWAINwrap() { Uninitialize(); }

// Hands the given status straight back, so a caller can tear down and return in one statement. The
// session is deleted here, so a caller must not touch m_session afterwards.
_AKSTATUS CTWAINwrap::CloseSessionAndFail(_AKSTATUS status)
{
    // Out of the map first: the source's callbacks must not find a session
    // that is going.
    if (m_sessionId != 0) TwainSessionMap::Remove(m_sessionId);
    m_sessionId = 0;
    // The pointer is null when the allocation in Initialize failed; then only the reserved id had
    // to be given up.
    if (m_session != nullptr) {
        m_session->CloseDS();
        m_session->CloseDSM();
        delete m_session;
    }
    m_session = nullptr;
    return status;
}

// Builds the session in a fixed order: id, application identity, source, capabilities, and last
// the map entry. Each failure on the way leaves through CloseSessionAndFail, so the wrapper ends
// up with neither a session nor an id.
_AKSTATUS CTWAINwrap::Initialize(_AKSCANINFO* pinfo, const WCHAR* dataSourcePath)
{
    // A second Initialize ends the session of the first.
    if (m_sessionId != 0 || m_session != nullptr) Uninitialize();

    // The id is needed before the source is opened because the identity carries it, both as Id and
    // as the product name's suffix: id 2 gives "AK4onTWAIN2".
    m_sessionId = TwainSessionMap::ReserveId();
    m_session = new (std::nothrow) CTWAINSession();
    if (m_session == nullptr) return CloseSessionAndFail(AKHARDWARE_STATUS_OUT_OF_MEMORY);

    // A reference into the session, so the fields are filled in place and must be complete before
    // OpenDS.
    TW_IDENTITY& app = m_session->ApplicationIdentity();
    std::memset(&app, 0, sizeof app);
    app.Id = m_sessionId;
    app.Version.MajorNum = 5;
    app.Version.MinorNum = 1;
    app.Version.Language = TWLG_ENGLISH_USA;
    app.Version.Country = TWCY_USA;
    std::snprintf(app.Version.Info, sizeof app.Version.Info, "%s", "5.1 AK4onTWAIN");
    app.ProtocolMajor = 2;
    app.ProtocolMinor = 2;
    app.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_APP2;
    static_assert((DG_CONTROL | DG_IMAGE | DF_APP2) == 0x20000003);
    std::snprintf(app.Manufacturer, sizeof app.Manufacturer, "%s", "Lumexa");
    std::snprintf(app.ProductFamily, sizeof app.ProductFamily, "%s", "AK4onTWAIN");
    std::snprintf(app.ProductName, sizeof app.ProductName, "%s%u", "AK4onTWAIN", static_cast<unsigned>(m_sessionId));

    if (m_session->Event() == nullptr || m_session->State() != 2) return CloseSessionAndFail(AKHARDWARE_STATUS_FAIL);
    m_session->OpenDSM();
    const TwainResult opened = m_session->OpenDS(dataSourcePath);
    // Anything but 0 counts as a failed open, a check-status included. Only two conditions get a
    // status of their own here; the rest become the general failure.
    if (opened != 0) {
        _AKSTATUS status = AKHARDWARE_STATUS_FAIL;
        if (ReturnCodeOf(opened) == TWRC_FAILURE && ConditionOf(opened) == TWCC_MAXCONNECTIONS)
            status = AKHARDWARE_STATUS_DRIVERBUSY;
        if (ReturnCodeOf(opened) == TWRC_FAILURE && ConditionOf(opened) == TWCC_CHECKDEVICEONLINE)
            status = AKHARDWARE_STATUS_NOTFOUND;
        return CloseSessionAndFail(status);
    }

    // Only the exact result 0x00010001 ends the session. Another failure, such as 0x000A0001 for a
    // bad value, is tolerated, and the scan goes on without the setting.
    if (m_session->SetCapability(CAP_FEEDERENABLED, TWTY_BOOL, CTwainNumber(1)) == kTwainBummer)
        return CloseSessionAndFail(AKHARDWARE_STATUS_FAIL);
    m_session->SetCapability(CAP_AUTOMATICSENSEMEDIUM, TWTY_BOOL, CTwainNumber(1));

    if (pinfo != nullptr && pinfo->Demoire != 0) {
        const TwainResult result = m_session->SendCustomMessage(source_caps::kDemoireMessage, nullptr);
        // A cancel or a busy source ends the session with its mapped status, and a bummer with the
        // general failure; other results are ignored.
        if (result == TWRC_CANCEL ||
            (ReturnCodeOf(result) == TWRC_FAILURE && ConditionOf(result) == TWCC_MAXCONNECTIONS)) {
            const _AKSTATUS status = MapTwainResult(result);
            if (status != AKHARDWARE_STATUS_OK) return CloseSessionAndFail(status);
        } else if (result == kTwainBummer) {
            return CloseSessionAndFail(AKHARDWARE_STATUS_FAIL);
        }
    }

    m_session->SetCapability(source_caps::kLauncherSession, TWTY_BOOL, CTwainNumber(1));
    // Replaces the null reservation. Until this line, Contains and WithSession answer false for
    // the id, so nobody reaches a half-opened session through the map.
    TwainSessionMap::Insert(m_sessionId, m_session);
    return AKHARDWARE_STATUS_OK;
}

_AKSTATUS CTWAINwrap::Uninitialize()
{
    // The page flags are cleared even without a session, so that GetADFStatus does not answer from
    // an earlier scan.
    m_transferStarted = false;
    m_feederExhausted = false;
    m_morePages = false;
    if (m_session == nullptr) return AKHARDWARE_STATUS_OK;
    if (TwainSessionMap::Contains(m_sessionId)) {
        // The transfer ends, pending transfers go and the source is
        // disabled (each as its state allows) before it is closed.
        m_session->StepDownToOpen();
        m_session->CloseDS();
        m_session->CloseDSM();
        TwainSessionMap::Remove(m_sessionId);
    }
    delete m_session;
    m_session = nullptr;
    m_sessionId = 0;
    return AKHARDWARE_STATUS_OK;
}

// During a transfer the answer comes from the pending flag that Finish stored, without asking the
// source. After the last page or a cancel, the feeder counts as empty until Uninitialize clears
// the flag.
_AKSTATUS CTWAINwrap::GetADFStatus()
{
    if (m_transferStarted) return m_morePages ? AKHARDWARE_STATUS_ADF_PAGE : AKHARDWARE_STATUS_ADF_EMPTY;
    if (m_feederExhausted) return AKHARDWARE_STATUS_ADF_EMPTY;
    if (m_session == nullptr) return AKHARDWARE_STATUS_FAIL;
    TW_UINT16 type = 0;
    CTwainNumber value;
    TwainResult result = m_session->GetCapability(CAP_FEEDERENABLED, &type, &value);
    if (result == kTwainBummer) return AKHARDWARE_STATUS_FAIL;
    // A feeder that is off, or whose state can't be read as a boolean, is reported as having a
    // page, so that the scan is not held back.
    if (result != 0 || type != TWTY_BOOL || value.Raw() == 0) return AKHARDWARE_STATUS_ADF_PAGE;
    result = m_session->GetCapability(CAP_FEEDERLOADED, &type, &value);
    if (result == kTwainBummer) return AKHARDWARE_STATUS_FAIL;
    // Only a clear boolean 0 means empty; a source that cannot tell is taken to have paper.
    if (result == 0 && type == TWTY_BOOL && value.Raw() == 0) return AKHARDWARE_STATUS_ADF_EMPTY;
    return AKHARDWARE_STATUS_ADF_PAGE;
}

// Splits the result into its two halves: 0x00020001 is return code 1, a failure, with condition 2,
// low memory, and gives the out-of-memory status.
_AKSTATUS CTWAINwrap::MapTwainResult(TwainResult result)
{
    const TW_UINT16 code = ReturnCodeOf(result);
    const TW_UINT16 condition = ConditionOf(result);
    // The end of a page also maps to OK, so callers that must notice it compare the raw result
    // with TWRC_XFERDONE.
    if (code == TWRC_SUCCESS || code == TWRC_XFERDONE)
        return condition == 0 ? AKHARDWARE_STATUS_OK : AKHARDWARE_STATUS_FAIL;
    if (code == TWRC_CHECKSTATUS) return condition == 0 ? AKHARDWARE_STATUS_OK : AKHARDWARE_STATUS_FAIL;
    if (code == TWRC_CANCEL) return AKHARDWARE_STATUS_USERCANCEL;
    if (code != TWRC_FAILURE) return AKHARDWARE_STATUS_FAIL;
    switch (condition) {
    case TWCC_LOWMEMORY:
    case TWCC_NODS: return AKHARDWARE_STATUS_OUT_OF_MEMORY;
    case TWCC_MAXCONNECTIONS: return AKHARDWARE_STATUS_DRIVERBUSY;
    case TWCC_PAPERJAM: return AKHARDWARE_STATUS_PAPERJAM;
    case TWCC_PAPERDOUBLEFEED: return AKHARDWARE_STATUS_DOUBLE_FEED;
    case TWCC_CHECKDEVICEONLINE: return AKHARDWARE_STATUS_NOTFOUND;
    case TWCC_INTERLOCK: return AKHARDWARE_STATUS_LIDOPEN;
    case TWCC_NOMEDIA: return AKHARDWARE_STATUS_ADF_EMPTY;
    case source_caps::kDocumentSkew: return AKHARDWARE_STATUS_DOCSKEW;
    case source_caps::kShipLock: return AKHARDWARE_STATUS_SHIPLOCK;
    case source_caps::kBlankPage: return AKHARDWARE_STATUS_BLANK_PAGE;
    default: return AKHARDWARE_STATUS_FAIL;
    }
}
