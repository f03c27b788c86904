// The device settings page: the refresh from the scanner, the two power
// timeouts with their Set and Reset buttons, the reminder switch and the
// page's apply.
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

#include "hal/service/hal_control_names.h"
#include "hal/service/hal_results.h"
#include "platform/com/variant.h"
#include "platform/files/files.h"
#include "platform/files/known_folders.h"
#include "platform/qtwin/qt_wide_text.h"
#include "platform/registry/registry.h"
#include "support/utilities/program_folders.h"
#include "support/xml/xml_store.h"
#include "ui/proppages/counter_values.h"
#include "ui/proppages/device_settings_form.h"
#include "ui/proppages/hal_request.h"
#include "ui/proppages/qh_scanner_qt_module.h"

using platform::qtwin::ToQString;
using platform::qtwin::ToWide;

namespace {

QString PageText(const char* text) { return QCoreApplication::translate("QHScannerQTModule", text); }

// DisablePowerOff under HKLM\software\lumexa in the 64-bit view.
bool PowerOffDisabledHere()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\lumexa", 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
        return false;
    }
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    const bool read = RegQueryValueExW(key, u"DisablePowerOff", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                       &size) == ERROR_SUCCESS &&
                      type == REG_DWORD;
    RegCloseKey(key);
    return read && value != 0;
}

void SetTips(QWidget* spin, QWidget* set, QWidget* reset, const char* spinTip, const char* setTip, const char* resetTip)
{
    spin->setToolTip(PageText(spinTip));
    set->setToolTip(PageText(setTip));
    reset->setToolTip(PageText(resetTip));
}

}  // namespace

bool QHScannerQTModule::GetScannerInfo()
{
    if (m_hal == nullptr || m_deviceForm == nullptr) return false;
    Ui::QHScannerQTModuleConfigPanel& f = *m_deviceForm;
    f.m_chkFW->setChecked(IsFirmwareCheckEnabled());

    MSXML6StoreSTL supported;
    BSTR supportedText = nullptr;
    if (SendHALControl(PYRHAL_CC_GET_SUPPORTED, nullptr, &supportedText, nullptr, nullptr) != S_OK ||
        supportedText == nullptr || !supported.ParseXML(supportedText)) {
        supported.ParseXML(u"<Empty/>");
    }
    SysFreeString(supportedText);

    std::u16string infoText;
    MSXML6StoreSTL info;
    const HRESULT hr = HalRequest(m_hal, PYRHAL_CC_INFO, nullptr, &infoText);
    if (FAILED(hr) || infoText.empty() || !info.ParseXML(infoText.c_str())) return false;
    // The element paths below are absolute; they need a position in the document.
    info.SetContext(u"/*");

    auto element = [&](const char16_t* name, std::u16string& out) {
        return info.GetString((std::u16string(u"/PYRScanner/") + name).c_str(), out);
    };
    std::u16string text;
    std::u16string firmware;
    if (element(u"SerialNumber", text)) f.m_lblScnrCfgSerNumVal->setText(ToQString(text).toUpper());
    if (element(u"FirmwareVersion", firmware)) f.m_lblScnrCfgFwVersionVal->setText(ToQString(firmware));
    if (element(u"DriverVersion", text)) f.m_lblScnrCfgDrvVersionVal->setText(ToQString(text));
    if (element(u"DateOfFirstScan", text)) f.m_lblScnrCfgAboutDofsVal->setText(ToQString(text));
    if (element(u"TWAINDSVersion", text)) f.m_lblScnrCfgTwainVersionVal->setText(ToQString(text));
    element(u"DateOfManufacture", text);

    auto number = [](const std::u16string& value, int fallback) {
        bool ok = false;
        const int n = ToQString(value).trimmed().toInt(&ok);
        return ok ? n : fallback;
    };

    // Sleep timeout.
    QWidget* const sleepControls[] = {f.m_spnScnrCfgPwrSave, f.m_lblScnrCfgPwrSave, f.m_btnScnrCfgTimeoutSet,
                                      f.m_btnScnrCfgTimeoutReset};
    if (element(u"PowerSaveTimeout", text)) {
        if (supported.SetContext(u"/.//HardwareSettings/SleepTimeout/Range/Value")) {
            const int minimum = supported.GetAttributeInt(u"Minimum", 1);
            const int maximum = supported.GetAttributeInt(u"Maximum", 60);
            const int step = supported.GetAttributeInt(u"Step", 1);
            f.m_spnScnrCfgPwrSave->setSpecialValueText(minimum == 0 ? PageText("Never") : QString());
            f.m_spnScnrCfgPwrSave->setRange(minimum, maximum);
            f.m_spnScnrCfgPwrSave->setSingleStep(step);
        }
        f.m_spnScnrCfgPwrSave->setValue(number(text, 15));
        for (QWidget* w : sleepControls) w->setEnabled(true);
        SetTips(f.m_spnScnrCfgPwrSave, f.m_btnScnrCfgTimeoutSet, f.m_btnScnrCfgTimeoutReset,
                "Input the number of minutes you want the scanner to wait before it goes into sleep mode",
                "Save any changes in the sleep mode field", "Reset to the default sleep mode timeout");
    } else {
        for (QWidget* w : sleepControls) w->setEnabled(false);
        SetTips(f.m_spnScnrCfgPwrSave, f.m_btnScnrCfgTimeoutSet, f.m_btnScnrCfgTimeoutReset,
                "This value cannot be adjusted", "This value cannot be set", "This value cannot be reset");
    }

    // Power-off timeout.
    QWidget* const offControls[] = {f.m_spnScnrCfgPwrOff, f.m_lblScnrCfgPwrOff, f.m_btnScnrCfgOffTimeoutSet,
                                    f.m_btnScnrCfgOffTimeoutReset};
    if (element(u"PowerOffTimeout", text)) {
        for (QWidget* w : offControls) w->setVisible(true);
        if (PowerOffDisabledHere()) {
            f.m_spnScnrCfgPwrOff->setMinimum(0);
            f.m_spnScnrCfgPwrOff->setValue(0);
            for (QWidget* w : offControls) w->setEnabled(false);
            SetTips(f.m_spnScnrCfgPwrOff, f.m_btnScnrCfgOffTimeoutSet, f.m_btnScnrCfgOffTimeoutReset,
                    "This value cannot be adjusted", "This value cannot be set", "This value cannot be reset");
        } else {
            if (supported.SetContext(u"/.//HardwareSettings/OffTimeout/Range/Value")) {
                int minimum = supported.GetAttributeInt(u"Minimum", 0);
                if (minimum == 0) {
                    // The lowest position, one below the shortest time, shows "Never".
                    f.m_spnScnrCfgPwrOff->setSpecialValueText(PageText("Never"));
                    minimum = 14;
                } else {
                    f.m_spnScnrCfgPwrOff->setSpecialValueText(QString());
                    if (minimum >= 1 && minimum <= 15) minimum = 15;
                }
                const int maximum = supported.GetAttributeInt(u"Maximum", 4320);
                const int step = supported.GetAttributeInt(u"Step", 1);
                f.m_spnScnrCfgPwrOff->setRange(minimum, maximum);
                f.m_spnScnrCfgPwrOff->setSingleStep(step);
                f.m_spnScnrCfgPwrOff->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
            }
            f.m_spnScnrCfgPwrOff->setValue(number(text, 0));
            for (QWidget* w : offControls) w->setEnabled(true);
            SetTips(f.m_spnScnrCfgPwrOff, f.m_btnScnrCfgOffTimeoutSet, f.m_btnScnrCfgOffTimeoutReset,
                    "Input the number of minutes you want the scanner to wait before it turns itself off",
                    "Save any changes in the power off field", "Reset to the default power off timeout");
        }
    } else {
        for (QWidget* w : offControls) w->hide();
    }

    // Counters.
    const struct {
        const char16_t* name;
        QLabel* label;
    } counters[] = {
        {u"FrictionRollerCount", f.m_lblScnrCfgFricCtVal},
        {u"RollerScanCount", f.m_lblScnrCfgRollerCtVal},
        {u"ADFSimplexCount", f.m_lblScnrCfgScanHistorySimplexVal},
        {u"ADFDuplexCount", f.m_lblScnrCfgScanHistoryDuplexVal},
        {u"ADFMultifeedCount", f.m_lblScnrCfgMultifeedCtVal},
        {u"ADFJamCount", f.m_lblScnrCfgJamCtVal},
        {u"ClearRollerScanCount", f.m_lblScnrCfgCleanedCtVal},
    };
    for (const auto& counter : counters) {
        if (!element(counter.name, text)) continue;
        const bool cleaned = counter.label == f.m_lblScnrCfgCleanedCtVal;
        counter.label->setText(
            QString::number(cleaned ? CounterValue(ToQString(text)) : ScannerCounterValue(ToQString(text))));
    }

    std::u16string folder;
    if (GetProgramFilesX86Folder(u"J82", folder)) SetDriverFolder(folder);
    m_maxFrictionRollerCount = GetProfileIntW(u"MaxFrictionRollerCount", 80000, u"Counters");
    m_maxRollerCount = GetProfileIntW(u"MaxRollerCount", 200000, u"Counters");
    m_maxCleanCount = GetProfileIntW(u"MaxCleanCount", 5000, u"Counters");

    std::u16string defaultFirmware;
    const bool hasDefault = element(u"DefaultFirmwareVersion", defaultFirmware);
    const bool admin = IsUserAdmin();
    if (hasDefault && defaultFirmware != firmware && admin) {
        f.m_btnUpdateFirmware->setEnabled(true);
        f.m_btnUpdateFirmware->setToolTip(
            PageText("If the scanner's firmware version is out of date, click this button to update the scanner"));
    } else {
        f.m_btnUpdateFirmware->setToolTip(QString());
    }
    f.m_btnScnrCfgCleanedCtReset->setToolTip(
        PageText("Reset the scan count back to 0 after the rollers have been cleaned"));
    QWidget* const adminOnly[] = {f.m_btnScnrCfgFricCtReset,
                                  f.m_btnScnrCfgRollerCtReset,
                                  f.m_btnScnrCfgScanHistorySimplexReset,
                                  f.m_btnScnrCfgScanHistoryDuplexReset,
                                  f.m_btnScnrCfgMultifeedCtReset,
                                  f.m_btnScnrCfgJamCtReset};
    if (admin) {
        f.m_btnScnrCfgFricCtReset->setToolTip(
            PageText("Reset the scan count back to 0 after the pad has been replaced"));
        f.m_btnScnrCfgRollerCtReset->setToolTip(
            PageText("Reset the scan count back to 0 after the rollers have been replaced"));
        for (QWidget* w : {f.m_btnScnrCfgScanHistorySimplexReset, f.m_btnScnrCfgScanHistoryDuplexReset,
                           f.m_btnScnrCfgMultifeedCtReset, f.m_btnScnrCfgJamCtReset}) {
            w->setToolTip(PageText("Reset the scan count to zero"));
        }
        f.m_chkScnrCfgWarning->setToolTip(
            PageText("Display a notification when it is time to clean or replace the rollers"));
    } else {
        for (QWidget* w : adminOnly) {
            w->setEnabled(false);
            w->setToolTip(PageText("You need administrative privileges to reset this counter"));
        }
        f.m_chkFW->setEnabled(false);
        f.m_chkScnrCfgWarning->setEnabled(false);
        f.m_btnUpdateFirmware->setToolTip(PageText("You need administrative privileges to update scanner firmware"));
        f.m_chkFW->setToolTip(PageText("You need administrative privileges to update scanner firmware"));
        f.m_chkScnrCfgWarning->setToolTip(PageText("You need administrative privileges to update scanner firmware"));
    }

    // Texts longer than their placeholders get their room.
    InvalidateLayouts(f.m_glytScannerConfigPanel);
    if (m_deviceFormContent->sizeHint().width() > m_deviceFormContent->width() ||
        m_deviceFormContent->sizeHint().height() > m_deviceFormContent->height()) {
        m_deviceFormContent->resize(m_deviceFormContent->size().expandedTo(m_deviceFormContent->sizeHint()));
        if (m_deviceFormContent->parentWidget() == this) {
            const QRect content = m_deviceFormContent->geometry();
            resize(size().expandedTo(content.size() + QSize(2 * content.x(), 2 * content.y())));
        }
    }

    // A count at or above its limit reminds the user, once per page.
    const qint64 roller = CounterValue(f.m_lblScnrCfgRollerCtVal->text());
    const qint64 friction = CounterValue(f.m_lblScnrCfgFricCtVal->text());
    const qint64 cleaned = CounterValue(f.m_lblScnrCfgCleanedCtVal->text());
    if (m_reminderArmed && !m_reminderScheduled && f.m_chkScnrCfgWarning->isChecked() &&
        (roller >= m_maxRollerCount || friction >= m_maxFrictionRollerCount || cleaned >= m_maxCleanCount)) {
        m_reminderScheduled = true;
        QTimer::singleShot(2000, this, &QHScannerQTModule::onMaintenanceTimer1);
    }
    return true;
}

void QHScannerQTModule::UpdateConfigSettings()
{
    if (m_deviceForm == nullptr) return;
    const int warning = GetProfileIntW(u"MaintenanceWarning", 1, u"TWAIN");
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
        DeleteFileW(copy.c_str());
    }
    return GetIniInt(key, defaultValue, section);
}

int QHScannerQTModule::ApplyChanges()
{
    if (m_changed == 0) return 1;
    if (m_pageIndex != 0) {
        SaveDriverSettings();
        return 1;
    }
    if (m_deviceForm == nullptr) return 1;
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
    if (hr == kHalInUse) {
        ShowError("The scanner is in use by another application.");
    } else if (hr != S_OK) {
        ShowError("No connection with device");
    }
}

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
            const int f = store.GetTextInt(0);
            if (b != 0 && b < static_cast<unsigned>(f) && !store.SetText(value.c_str())) return 1;
        }
    } else if (store.SetContext(u"//OffTimeout/Range/Value")) {
        const int f = store.GetTextInt(0);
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
    int fallback = -1;
    if (hr == S_OK && !current.empty() && store.ParseXML(current.c_str()) &&
        store.SetContext(powerOff ? u"//./HardwareSettings/OffTimeout/Range/Value" : u"//SleepTimeout/Range/Value")) {
        fallback = store.GetAttributeInt(u"Default", -1);
    }
    if (fallback >= 0) {
        (powerOff ? m_deviceForm->m_spnScnrCfgPwrOff : m_deviceForm->m_spnScnrCfgPwrSave)->setValue(fallback);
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
    QMap<QString, bool> values;
    values.insert(QStringLiteral("On"), on);
    values.insert(QStringLiteral("Off"), !on);
    SetEnumCurrentValues(QStringLiteral("/.//Paperweight"), values, true);
}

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
