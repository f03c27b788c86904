// The device settings page: the two power timeouts with their Set and Reset
// buttons, the reminder switch, HWProps.ini's limits and the page's apply.
// The refresh from the scanner is device_page_refresh.cpp.
#include <QCheckBox>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

#include "hal/api/hal_control_codes.h"
#include "hal/api/hal_results.h"
#include "platform/com/variant.h"
#include "platform/files/files.h"
#include "platform/files/known_folders.h"
#include "platform/qtwin/qt_wide_text.h"
#include "support/xml/xml_store.h"
#include "ui/proppages/device_settings_form.h"
#include "ui/proppages/hal_request.h"
#include "ui/proppages/qh_scanner_qt_module.h"

using platform::qtwin::ToQString;
using platform::qtwin::ToWide;

namespace {

QString PageText(const char* text) { return QCoreApplication::translate("QHScannerQTModule", text); }

}  // namespace

void QHScannerQTModule::UpdateConfigSettings()
{
    if (m_deviceForm == nullptr) return;
    const int warning = GetProfileIntW(u"MaintenanceWarning", 1, u"TWAIN");
    // Loading the stored value is no edit by the user, so the check box sends no signals
    // meanwhile. Its earlier blocking state is put back afterwards, not simply false, which keeps
    // a block set by a caller.
    const bool blocked = m_deviceForm->m_chkScnrCfgWarning->blockSignals(true);
    m_deviceForm->m_chkScnrCfgWarning->setChecked(warning == 1);
    m_deviceForm->m_chkScnrCfgWarning->blockSignals(blocked);
}

int QHScannerQTModule::GetProfileIntW(const WCHAR* key, int defaultValue, const WCHAR* section)
{
    // A copy of the file that the system's virtual store made for this user
    // would hide the real one.
    const size_t drive = DriverFolder().find(u":\\");
    WCHAR local[MAX_PATH] = {};
    if (drive != std::u16string::npos && SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local))) {
        const std::u16string copy =
            std::u16string(local) + u"\\VirtualStore" + DriverFolder().substr(drive + 1) + u"HWProps.ini";
        // Without such a copy the delete just fails and the read goes on, so its result is not
        // looked at.
        DeleteFileW(copy.c_str());
    }
    return GetIniInt(key, defaultValue, section);
}

int QHScannerQTModule::ApplyChanges()
{
    if (m_changed == 0) return 1;
    // Index 0 is the device page with its own two values below; any other index saves the driver
    // settings instead.
    if (m_pageIndex != 0) {
        SaveDriverSettings();
        return 1;
    }
    if (m_deviceForm == nullptr) return 1;
    // The sense is reversed here: a ticked box passes 0, a cleared one 2.
    setNotAsking(m_deviceForm->m_chkFW->isChecked() ? 0 : 2);
    WriteIniInt(u"MaintenanceWarning", m_deviceForm->m_chkScnrCfgWarning->isChecked() ? 1 : 0);
    return 1;
}

void QHScannerQTModule::ShowError(const char* text)
{
    QMessageBox::critical(this, PageText("Error Occurred"), PageText(text), QMessageBox::Ok);
}

void QHScannerQTModule::ShowHalError(HRESULT hr)
{
    // S_OK falls through both branches and shows nothing.
    if (hr == kHalInUse) {
        ShowError("The scanner is in use by another application.");
    } else if (hr != S_OK) {
        ShowError("No connection with device");
    }
}

// Reads the current settings document, edits the timeout in it and sends the whole document back,
// so the other settings return as they were read. Gives 1 when the document cannot be read or
// edited; 1 is no failure code to SUCCEEDED, so callers must compare with S_OK. The form must
// exist, which TimeoutSet checks.
HRESULT QHScannerQTModule::SendTimeout(bool powerOff)
{
    Ui::QHScannerQTModuleConfigPanel& f = *m_deviceForm;
    std::u16string current;
    const HRESULT hr = HalRequest(m_hal, PYRHAL_CC_GET_CURRENT, nullptr, &current);
    if (hr != S_OK) return hr;
    MSXML6StoreSTL store;
    if (current.empty() || !store.ParseXML(current.c_str())) return 1;
    QSpinBox* spin = powerOff ? f.m_spnScnrCfgPwrOff : f.m_spnScnrCfgPwrSave;
    // The "Never" position reads as 0.
    const unsigned b = spin->cleanText().trimmed().toUInt(nullptr, 10);
    const std::u16string value = ToWide(QString::number(b));
    const WCHAR* edited = powerOff ? u"/.//HardwareSettings/OffTimeout/Range/Value" : u"//SleepTimeout/Range/Value";
    if (!store.SetContext(edited) || !store.SetText(value.c_str())) return 1;
    // The sleep time never exceeds a power-off time that is set.
    if (powerOff) {
        if (store.SetContext(u"//SleepTimeout/Range/Value")) {
            // From here to the end of the block, f is the stored sleep time and hides the form
            // reference. A document without a sleep time skips the step.
            const int f = store.GetTextInt(0);
            // A new power-off time of 20 lowers a sleep time of 30 to 20; a new time of 0, never,
            // leaves it at 30.
            if (b != 0 && b < static_cast<unsigned>(f) && !store.SetText(value.c_str())) return 1;
        }
    } else if (store.SetContext(u"//OffTimeout/Range/Value")) {
        const int f = store.GetTextInt(0);
        // The other direction: a new sleep time of 45 raises a power-off time of 30 to 45, while a
        // power-off time of 0 stays 0.
        if (f > 0 && static_cast<unsigned>(f) < b && !store.SetText(value.c_str())) return 1;
    }
    std::u16string xml;
    if (!store.GetXML(xml)) return 1;
    return HalRequest(m_hal, PYRHAL_CC_SET_CURRENT, &xml, nullptr);
}

void QHScannerQTModule::TimeoutSet(bool powerOff)
{
    if (m_deviceForm == nullptr) return;
    if (m_hal == nullptr) {
        ShowError("No connection with device");
        return;
    }
    QPushButton* set = powerOff ? m_deviceForm->m_btnScnrCfgOffTimeoutSet : m_deviceForm->m_btnScnrCfgTimeoutSet;
    set->setEnabled(false);
    const HRESULT hr = SendTimeout(powerOff);
    if (hr == S_OK) {
        // Reads both timeouts back, since SendTimeout may have moved the other one too.
        GetScannerInfo();
    } else {
        ShowHalError(hr);
    }
    moduleSettingsHaveChanged(this);
    set->setEnabled(true);
}

void QHScannerQTModule::TimeoutReset(bool powerOff)
{
    if (m_deviceForm == nullptr) return;
    if (m_hal == nullptr) {
        ShowError("No connection with device");
        return;
    }
    QPushButton* reset = powerOff ? m_deviceForm->m_btnScnrCfgOffTimeoutReset : m_deviceForm->m_btnScnrCfgTimeoutReset;
    reset->setEnabled(false);
    std::u16string current;
    const HRESULT hr = HalRequest(m_hal, PYRHAL_CC_GET_CURRENT, nullptr, &current);
    MSXML6StoreSTL store;
    // Stays -1 when the request, the parsing, the element or its Default attribute fails. 0 is a
    // usable default, hence the test for at least 0 below.
    int fallback = -1;
    if (hr == S_OK && !current.empty() && store.ParseXML(current.c_str()) &&
        store.SetContext(powerOff ? u"//./HardwareSettings/OffTimeout/Range/Value" : u"//SleepTimeout/Range/Value")) {
        fallback = store.GetAttributeInt(u"Default", -1);
    }
    if (fallback >= 0) {
        (powerOff ? m_deviceForm->m_spnScnrCfgPwrOff : m_deviceForm->m_spnScnrCfgPwrSave)->setValue(fallback);
        // Sends the default that was just put into the spin box, so a reset takes the same way as
        // a typed value, with the same adjustment of the other timeout.
        TimeoutSet(powerOff);
    } else {
        ShowError("No connection with device");
    }
    moduleSettingsHaveChanged(this);
    reset->setEnabled(true);
}

void QHScannerQTModule::on_m_btnScnrCfgTimeoutSet_clicked(bool) { TimeoutSet(false); }
void QHScannerQTModule::on_m_btnScnrCfgTimeoutReset_clicked(bool) { TimeoutReset(false); }
void QHScannerQTModule::on_m_btnScnrCfgOffTimeoutSet_clicked(bool) { TimeoutSet(true); }
void QHScannerQTModule::on_m_btnScnrCfgOffTimeoutReset_clicked(bool) { TimeoutReset(true); }

void QHScannerQTModule::on_m_chkFW_stateChanged(int) { MarkPageChanged(); }
void QHScannerQTModule::on_m_cbxAutoLunchFunc_currentIndexChanged(int) { MarkPageChanged(); }

void QHScannerQTModule::on_m_chkScnrDocPaperweight_toggled(bool on)
{
    // Both entries are passed, so exactly one of On and Off is true.
    QMap<QString, bool> values;
    values.insert(QStringLiteral("On"), on);
    values.insert(QStringLiteral("Off"), !on);
    SetEnumCurrentValues(QStringLiteral("/.//Paperweight"), values, true);
}

// The link is a key compared as a whole, not an address to open; an unknown key is only logged.
void QHScannerQTModule::slotOnLinkActivated(QString link)
{
    FUNC_TRACE(u"slotOnLinkActivated");
    static_cast<void>(funcTrace_);
    const std::u16string text = ToWide(link);
    LOG_INFO_MSG(u"link = %s", text.c_str());
    if (link == QLatin1String("panel_doc_scnr_help")) {
        QString topic = QStringLiteral("Scanner_Help_CSH.htm");
        QString subtopic = QStringLiteral("docset_scanner_panel");
        invokeGlobalHelpTopic(topic, subtopic);
    } else {
        LOG_WARN_MSG(u"There is no handler implemented for the link \"%s\".", text.c_str());
    }
    FUNC_TRACE_END();
}
