#pragma once

// The checks of a client's new settings against the supported document, as
// SetCurrent runs them on one call's working copy of the supported document
// (module nodes already removed) and the client's parsed document.
//
// Each pass walks the nodes an XPath selects in the client's document, finds
// the same setting in the working copy by the node's path
// (GetCurrentNodePath; every value taken from the client's document enters
// a path only as an XPath literal) and writes the accepted or corrected
// choice into the working copy. A setting the working copy lacks is skipped
// (information level). Each failure and correction is logged at the error
// level with the path of the node concerned.
//
// Run answers 0 (accepted unchanged), LLD_ERR_VALUE_ADJUSTED (accepted with
// corrections), or the first failure: LLD_ERR_INTERNAL (the supported
// document is malformed, a write into the working copy failed, a timeout
// value is missing), LLD_ERR_INVALID_XML (the client's document is
// malformed) or LLD_ERR_INVALID_VALUE (a gamma table or colour matrix does
// not parse). Only the working copy is changed; the timeouts the working
// copy holds after the checks are handed back for the caller to store once
// the new settings are in force.
#include <optional>
#include <string>

#include "platform/windows.h"
#include "support/xml/xml_store.h"

class CPYRScannerSettingsBase;

// The power timeouts of accepted new settings (minutes); empty for a
// timeout the document does not hold.
struct NewSettingsTimeouts {
    std::optional<WORD> sleep;
    std::optional<WORD> off;
    std::optional<WORD> erp;
};

class NewSettingsValidation {
public:
    // `supportedBefore` is the supported document as it stands before this
    // call (read only); `settings` logs, parses gamma tables and matrices and
    // answers the network data.
    NewSettingsValidation(CPYRScannerSettingsBase& settings, MSXML6StoreBSTR& working, MSXML6StoreBSTR& client,
                          MSXML6StoreBSTR& supportedBefore, bool network);

    DWORD Run();
    const NewSettingsTimeouts& Timeouts() const { return m_timeouts; }

    NewSettingsValidation(const NewSettingsValidation&) = delete;
    NewSettingsValidation& operator=(const NewSettingsValidation&) = delete;

private:
    DWORD EnumPass();
    DWORD CheckEnum();
    DWORD ListPass();
    DWORD CheckList();
    DWORD RangePass();
    DWORD CheckRange();
    DWORD FramePass();
    DWORD CheckFrame();
    void CopyOverScanMarks(const std::u16string& framePath);
    DWORD GammaPass();
    DWORD CheckGamma();
    DWORD MatrixPass();
    DWORD CheckMatrix();
    DWORD ImprintTextPass();
    DWORD StreamOptionPass();
    DWORD ReadTimeouts();
    DWORD ReadTimeout(const WCHAR* path, std::optional<long long>& value);
    void ApplyNetworkData();
    void ApplyEjectDirection();

    // The client's node at the store's position has its path in the working
    // copy, which is then positioned there; else it is logged as skipped.
    bool FindInWorkingCopy(std::u16string& path);
    void Adjusted() { m_adjusted = true; }

    CPYRScannerSettingsBase& m_settings;
    MSXML6StoreBSTR& m_working;
    MSXML6StoreBSTR& m_client;
    MSXML6StoreBSTR& m_supportedBefore;
    bool m_bNetwork;
    bool m_adjusted = false;
    NewSettingsTimeouts m_timeouts;
};
