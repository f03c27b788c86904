#pragma once

// CPYRScannerSettingsBase: the settings object's document handling, common
// to every engine. It owns the supported-settings document (XML resource
// 110, adjusted to the scanner and its installation, changed by every
// accepted set of new settings) and the current-settings text derived from
// it, the same vocabulary reduced to the values now in force.
//
// The object has no thread or lock of its own: every call comes on the
// thread of a driver call, under the driver object's busy mark. Nothing
// throws to the caller; failures are results and error-level log lines.
//
// Texts handed out (GetSupported, GetCurrent) are new COM strings that the
// caller frees.
#include <string>

#include "driver/device/gamma_layout.h"
#include "platform/windows.h"
#include "support/logging/func_trace.h"
#include "support/logging/log_client.h"
#include "support/xml/xml_store.h"

class CPYRScannerSettingsBase {
    J82_LOG_CLIENT_METHODS(u"PYR ScannerSettingsBase")

public:
    CPYRScannerSettingsBase();
    virtual ~CPYRScannerSettingsBase();

    // The engine-specific operations, in slot order.
    // The scanner's identity and NVRAM data are loaded.
    virtual bool IsDeviceInfoValid() = 0;
    // Turns the current-settings text into the device parameter sets.
    virtual bool ConvertXmlToSettings(const WCHAR* strCurrentSettings) = 0;
    virtual bool SetNetworkData(MSXML6StoreBSTR& settings);
    virtual void SetSleepTimeout(WORD wValue) = 0;
    virtual void SetOffTimeout(WORD wValue) = 0;
    virtual void SetERPTimeout(WORD wValue) = 0;
    // Writes the scanner's data into the supported document.
    virtual bool ApplyNvData() = 0;
    virtual bool IsTwoByteGamma();

    // Reloads the supported document from the resource, adjusts it to the
    // installation (DisableButtons) and the scanner (ApplyNvData) and derives
    // the current settings from it.
    bool Reset();
    // Derives the current settings from the supported document: prunes a
    // copy to what is current (RemoveNonCurrentItems, then every Limits
    // element) and converts it. On any failure the previous current settings
    // stay, and the result is false.
    bool UpdateCurrent();

    // New settings from a client: every choice of the client's document is
    // checked against the supported document, accepted or corrected into a
    // copy of it, and the copy becomes the supported document, from which
    // the current settings are derived again. Answers 0 (accepted as sent),
    // LLD_ERR_VALUE_ADJUSTED (accepted after corrections), LLD_ERR_INTERNAL,
    // LLD_ERR_INVALID_XML or LLD_ERR_INVALID_VALUE (new_settings_validation.h).
    // The new power timeouts go into the NVRAM copy (SetSleepTimeout,
    // SetOffTimeout, SetERPTimeout) only once the new current settings are
    // in force: on every failure the supported document, the current
    // settings, the parameter sets and the NVRAM copy stay as they were.
    DWORD SetCurrent(const WCHAR* strSettings);

    // A copy of the supported document's text; null while IsDeviceInfoValid
    // is false.
    BSTR GetSupported();
    // A copy of the current-settings text; null before the first successful
    // UpdateCurrent.
    BSTR GetCurrent();
    // Counts the current-settings texts put in force: a text handed out by
    // GetCurrent holds while the revision stays.
    DWORD CurrentSettingsRevision() const { return m_dwCurrentSettingsRevision; }

    // The pruning rule, applied to the children of the store's context node
    // and, recursively, below: List and Enum keep only the children marked
    // IsCurrent "true", Usage "Setup" or IsSet "true" and vanish when left
    // empty; another element that loses its last child vanishes too. False
    // (with the document pruned as far as it got) when a node's name cannot
    // be read. The store's position is kept.
    bool RemoveNonCurrentItems(MSXML6StoreBSTR& store);
    // Deletes every element that carries a ModuleID attribute; the store's
    // position is kept. False when one of them could not be deleted.
    bool RemoveModuleNodes(MSXML6StoreBSTR& store);

    // The model values the driver object sets after construction.
    void SetProductName(const std::u16string& name) { m_strProductName = name; }
    void SetVendorName(const std::u16string& name) { m_strVendorName = name; }
    void SetModelName(const std::u16string& name) { m_strModelName = name; }
    void SetProductID(DWORD id) { m_dwProductID = id; }
    void SetVendorID(DWORD id) { m_dwVendorID = id; }
    void SetOverScanMargin(LONG margin) { m_lOverScanMargin = margin; }
    void SetTruncationLengths(LONG first, LONG second)
    {
        m_lFirstTruncationLength = first;
        m_lSecondTruncationLength = second;
    }

    const std::u16string& ProductName() const { return m_strProductName; }
    const std::u16string& VendorName() const { return m_strVendorName; }
    const std::u16string& ModelName() const { return m_strModelName; }
    DWORD ProductID() const { return m_dwProductID; }
    DWORD VendorID() const { return m_dwVendorID; }
    const std::u16string& DriverVersion() const { return m_strDriverVersion; }
    const std::u16string& TWAINDSVersion() const { return m_strTWAINDSVersion; }
    // Of the supported document's first two DocumentSource items, one is an
    // ADF and the other a flatbed or transparency unit.
    bool HasTwoSourceTypes() const { return m_bTwoSourceTypes; }

    CPYRScannerSettingsBase(const CPYRScannerSettingsBase&) = delete;
    CPYRScannerSettingsBase& operator=(const CPYRScannerSettingsBase&) = delete;

protected:
    // The body of UpdateCurrent with the working copy given; UpdateCurrent
    // passes a fresh store.
    bool UpdateCurrentWith(MSXML6StoreBSTR& workingCopy);
    // RemoveNonCurrentItems, then every Limits element, one at a time.
    bool PruneToCurrent(MSXML6StoreBSTR& workingCopy);

    std::u16string m_strProductName;
    std::u16string m_strVendorName;
    std::u16string m_strModelName;
    DWORD m_dwProductID = 0;
    DWORD m_dwVendorID = 0;
    LONG m_lOverScanMargin = 500;
    LONG m_lFirstTruncationLength = 400;
    LONG m_lSecondTruncationLength = 200;
    bool m_bNetwork = false;
    GammaTables m_FrontGamma{};
    ColourMatrix m_FrontMatrix{};
    GammaTables m_BackGamma{};
    ColourMatrix m_BackMatrix{};
    std::u16string m_strFrontSourceID;
    std::u16string m_strBackSourceID;
    std::u16string m_strDriverVersion = u"X, X, X, X";
    std::u16string m_strTWAINDSVersion = u"X, X, X, X";
    MSXML6StoreBSTR m_Supported;
    BSTR m_strCurrentSettings = nullptr;
    DWORD m_dwCurrentSettingsRevision = 0;
    bool m_bBackSetValid = false;
    bool m_bTwoSourceTypes = false;
    bool m_bBackSideSelected = false;
    LONG m_lFrontTruncation[2] = {0, 0};
    LONG m_lBackTruncation[2] = {0, 0};

private:
    // The children of a List or Enum at the store's context node.
    bool PruneChoices(MSXML6StoreBSTR& store);
    // Reset's steps after the resource text was read.
    bool ResetFrom(const WCHAR* strXML);
    bool ReadSourceTypes(const WCHAR* strXML);
    // SetCurrent's steps after the trace was opened.
    DWORD ApplyNewSettings(const WCHAR* strSettings);
    // Makes the checked working copy the supported document and derives the
    // current settings; on failure the previous supported document is put
    // back.
    bool CommitWorkingCopy(const std::u16string& strWorking, const std::u16string& strPrevious);
};
