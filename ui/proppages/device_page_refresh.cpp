// The device settings page's refresh from the scanner. What the information
// document tells (identity, power timeouts, counters) and the reminder
// limits are shown only when it was read; the firmware button, the
// tooltips and controls that follow the user's rights, and the maintenance
// reminder are set on every refresh, so a failed request leaves no control
// open that the user may not use.
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "hal/api/hal_control_codes.h"
#include "platform/qtwin/qt_wide_text.h"
#include "platform/registry/registry.h"
#include "support/utilities/program_folders.h"
#include "support/xml/xml_store.h"
#include "ui/proppages/counter_values.h"
#include "ui/proppages/device_settings_form.h"
#include "ui/proppages/hal_request.h"
#include "ui/proppages/qh_scanner_qt_module.h"

using platform::qtwin::ToQString;

namespace {

QString RefreshText(const char* text) { return QCoreApplication::translate("QHScannerQTModule", text); }

// DisablePowerOff under HKLM\software\lumexa in the 64-bit view.
bool PowerOffDisabledHere()
{
    // A missing key, a missing value, a type other than REG_DWORD and a value of 0 all mean that
    // power-off is not disabled.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\lumexa", 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
        return false;
    }
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    // The type is checked as well, because a short value of another type would also fit into the
    // four bytes.
    const bool read = RegQueryValueExW(key, u"DisablePowerOff", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                       &size) == ERROR_SUCCESS &&
                      type == REG_DWORD;
    RegCloseKey(key);
    return read && value != 0;
}

void SetTips(QWidget* spin, QWidget* set, QWidget* reset, const char* spinTip, const char* setTip, const char* resetTip)
{
    spin->setToolTip(RefreshText(spinTip));
    set->setToolTip(RefreshText(setTip));
    reset->setToolTip(RefreshText(resetTip));
}

// The information document's elements, by name below its root.
class InformationDocument {
public:
    explicit InformationDocument(MSXML6StoreSTL& store) : m_store(store) {}
    // Callers must test the result: false is how they learn that the element could not be read,
    // and they then leave a label alone or switch controls off.
    bool Get(const char16_t* name, std::u16string& out)
    {
        return m_store.GetString((std::u16string(u"/PYRScanner/") + name).c_str(), out);
    }

private:
    // Only a reference, so the store must outlive this object.
    MSXML6StoreSTL& m_store;
};

// An empty text, one that is no number and one outside the range of int all give the fallback;
// blanks around a number do no harm, so " 5 " gives 5.
int Number(const std::u16string& value, int fallback)
{
    bool ok = false;
    const int n = ToQString(value).trimmed().toInt(&ok);
    return ok ? n : fallback;
}

// A label changes only when its element was read, otherwise it keeps its earlier text. The
// firmware version is also handed back, because GetScannerInfo compares it with the default
// version.
void ShowIdentity(Ui::QHScannerQTModuleConfigPanel& f, InformationDocument& info, std::u16string& firmware)
{
    std::u16string text;
    if (info.Get(u"SerialNumber", text)) f.m_lblScnrCfgSerNumVal->setText(ToQString(text).toUpper());
    if (info.Get(u"FirmwareVersion", firmware)) f.m_lblScnrCfgFwVersionVal->setText(ToQString(firmware));
    if (info.Get(u"DriverVersion", text)) f.m_lblScnrCfgDrvVersionVal->setText(ToQString(text));
    if (info.Get(u"DateOfFirstScan", text)) f.m_lblScnrCfgAboutDofsVal->setText(ToQString(text));
    if (info.Get(u"TWAINDSVersion", text)) f.m_lblScnrCfgTwainVersionVal->setText(ToQString(text));
    info.Get(u"DateOfManufacture", text);
}

// The value in force comes from the information document, the permitted range from the supported
// settings. Without a value the controls are disabled; without a range the spin box keeps the one
// it has.
void ShowSleepTimeout(Ui::QHScannerQTModuleConfigPanel& f, InformationDocument& info, MSXML6StoreSTL& supported)
{
    QWidget* const controls[] = {f.m_spnScnrCfgPwrSave, f.m_lblScnrCfgPwrSave, f.m_btnScnrCfgTimeoutSet,
                                 f.m_btnScnrCfgTimeoutReset};
    std::u16string text;
    if (!info.Get(u"PowerSaveTimeout", text)) {
        for (QWidget* w : controls) w->setEnabled(false);
        SetTips(f.m_spnScnrCfgPwrSave, f.m_btnScnrCfgTimeoutSet, f.m_btnScnrCfgTimeoutReset,
                "This value cannot be adjusted", "This value cannot be set", "This value cannot be reset");
        return;
    }
    if (supported.SetContext(u"/.//HardwareSettings/SleepTimeout/Range/Value")) {
        const int minimum = supported.GetAttributeInt(u"Minimum", 1);
        const int maximum = supported.GetAttributeInt(u"Maximum", 60);
        const int step = supported.GetAttributeInt(u"Step", 1);
        // Qt shows the special text in place of the minimum. It must be emptied when the minimum
        // is not 0, or a minimum of 1 would go on showing "Never" after an earlier refresh.
        f.m_spnScnrCfgPwrSave->setSpecialValueText(minimum == 0 ? RefreshText("Never") : QString());
        f.m_spnScnrCfgPwrSave->setRange(minimum, maximum);
        f.m_spnScnrCfgPwrSave->setSingleStep(step);
    }
    // Must follow setRange: a spin box cuts a value to its present range, so 120 set while the
    // maximum was still 60 would stay 60 after the range grew. A text that is no number shows as
    // 15.
    f.m_spnScnrCfgPwrSave->setValue(Number(text, 15));
    for (QWidget* w : controls) w->setEnabled(true);
    SetTips(f.m_spnScnrCfgPwrSave, f.m_btnScnrCfgTimeoutSet, f.m_btnScnrCfgTimeoutReset,
            "Input the number of minutes you want the scanner to wait before it goes into sleep mode",
            "Save any changes in the sleep mode field", "Reset to the default sleep mode timeout");
}

// Three outcomes: without a value in the information document the controls are hidden; with
// power-off disabled in the registry they are visible but fixed at 0; otherwise they are open with
// the range the scanner supports.
void ShowPowerOffTimeout(Ui::QHScannerQTModuleConfigPanel& f, InformationDocument& info, MSXML6StoreSTL& supported)
{
    QWidget* const controls[] = {f.m_spnScnrCfgPwrOff, f.m_lblScnrCfgPwrOff, f.m_btnScnrCfgOffTimeoutSet,
                                 f.m_btnScnrCfgOffTimeoutReset};
    std::u16string text;
    if (!info.Get(u"PowerOffTimeout", text)) {
        for (QWidget* w : controls) w->hide();
        return;
    }
    for (QWidget* w : controls) w->setVisible(true);
    if (PowerOffDisabledHere()) {
        // Needed before setValue, because an earlier refresh may have left a minimum of 14, to
        // which 0 would be raised.
        f.m_spnScnrCfgPwrOff->setMinimum(0);
        f.m_spnScnrCfgPwrOff->setValue(0);
        for (QWidget* w : controls) w->setEnabled(false);
        SetTips(f.m_spnScnrCfgPwrOff, f.m_btnScnrCfgOffTimeoutSet, f.m_btnScnrCfgOffTimeoutReset,
                "This value cannot be adjusted", "This value cannot be set", "This value cannot be reset");
        return;
    }
    if (supported.SetContext(u"/.//HardwareSettings/OffTimeout/Range/Value")) {
        int minimum = supported.GetAttributeInt(u"Minimum", 0);
        if (minimum == 0) {
            // The lowest position, one below the shortest time, shows "Never".
            f.m_spnScnrCfgPwrOff->setSpecialValueText(RefreshText("Never"));
            // The positions then run 14, shown as "Never", 15, 16 and so on. SendTimeout reads the
            // text and not the position, so "Never" is sent as 0 and never as 14.
            minimum = 14;
        } else {
            f.m_spnScnrCfgPwrOff->setSpecialValueText(QString());
            // A minimum of 5 becomes 15, while one of 20 stays 20.
            if (minimum >= 1 && minimum <= 15) minimum = 15;
        }
        const int maximum = supported.GetAttributeInt(u"Maximum", 4320);
        const int step = supported.GetAttributeInt(u"Step", 1);
        f.m_spnScnrCfgPwrOff->setRange(minimum, maximum);
        f.m_spnScnrCfgPwrOff->setSingleStep(step);
        // A typed number out of range goes to the nearest limit, not back to the previous value:
        // with a range of 20 to 240, typing 5 gives 20.
        f.m_spnScnrCfgPwrOff->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    }
    // A reported 0 is raised to the minimum; where that is 14, the field shows "Never".
    f.m_spnScnrCfgPwrOff->setValue(Number(text, 0));
    for (QWidget* w : controls) w->setEnabled(true);
    SetTips(f.m_spnScnrCfgPwrOff, f.m_btnScnrCfgOffTimeoutSet, f.m_btnScnrCfgOffTimeoutReset,
            "Input the number of minutes you want the scanner to wait before it turns itself off",
            "Save any changes in the power off field", "Reset to the default power off timeout");
}

// Every counter is shown unsigned, the count since the last cleaning too.
void ShowCounters(Ui::QHScannerQTModuleConfigPanel& f, InformationDocument& info)
{
    // Pairs each element with the label that shows it. ResetButton is called with the same element
    // names, so a renamed counter must change in both places.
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
    std::u16string text;
    for (const auto& counter : counters) {
        if (info.Get(counter.name, text)) {
            // The text must stay plain decimal digits: the reminder code reads these labels back
            // through CounterValue, which would take a number with group separators for 0. A text
            // of -2147483648 is shown as 2147483648.
            counter.label->setText(QString::number(UnsignedCounterValue(ToQString(text))));
        }
    }
}

}  // namespace

// Reads two documents: the supported settings, which give the ranges, and the information, which
// gives the values. The result tells only whether the information document was read; single
// elements may still be missing from it.
bool QHScannerQTModule::GetScannerInfo()
{
    if (m_hal == nullptr || m_deviceForm == nullptr) return false;
    Ui::QHScannerQTModuleConfigPanel& f = *m_deviceForm;
    f.m_chkFW->setChecked(IsFirmwareCheckEnabled());

    MSXML6StoreSTL supported;
    BSTR supportedText = nullptr;
    if (SendHALControl(PYRHAL_CC_GET_SUPPORTED, nullptr, &supportedText, nullptr, nullptr) != S_OK ||
        supportedText == nullptr || !supported.ParseXML(supportedText)) {
        // Gives the store a document in which the timeout paths find nothing, so the spin boxes
        // keep their ranges and the rest of the refresh goes on.
        supported.ParseXML(u"<Empty/>");
    }
    // Freed only now, since the parsing above reads from it; on a failed request it may be null,
    // which SysFreeString accepts.
    SysFreeString(supportedText);

    std::u16string infoText;
    MSXML6StoreSTL infoStore;
    const HRESULT hr = HalRequest(m_hal, PYRHAL_CC_INFO, nullptr, &infoText);
    // Evaluated from left to right: parsing is tried only for a successful request with a text.
    const bool read = SUCCEEDED(hr) && !infoText.empty() && infoStore.ParseXML(infoText.c_str());
    bool firmwareOutOfDate = false;
    if (read) {
        // The element paths are absolute; they need a position in the document.
        infoStore.SetContext(u"/*");
        InformationDocument info(infoStore);
        std::u16string firmware;
        ShowIdentity(f, info, firmware);
        ShowSleepTimeout(f, info, supported);
        ShowPowerOffTimeout(f, info, supported);
        ShowCounters(f, info);
        ReadReminderLimits();
        std::u16string defaultFirmware;
        // The versions are compared as texts for equality, with no notion of newer or older: any
        // difference counts as out of date.
        firmwareOutOfDate = info.Get(u"DefaultFirmwareVersion", defaultFirmware) && defaultFirmware != firmware;
    }
    ShowUserRights(firmwareOutOfDate);
    FitFormToTexts();
    ScheduleReminderWhenDue();
    return read;
}

void QHScannerQTModule::ReadReminderLimits()
{
    std::u16string folder;
    // The driver folder comes before the reads, because GetProfileIntW builds its path from it. If
    // the program folder is not found, the folder set before stays in use.
    if (GetProgramFilesX86Folder(u"J82", folder)) SetDriverFolder(folder);
    m_maxFrictionRollerCount = GetProfileIntW(u"MaxFrictionRollerCount", 80000, u"Counters");
    m_maxRollerCount = GetProfileIntW(u"MaxRollerCount", 200000, u"Counters");
    m_maxCleanCount = GetProfileIntW(u"MaxCleanCount", 5000, u"Counters");
    // Opens the check in ScheduleReminderWhenDue, so it must come after the three limits are set.
    m_reminderLimitsRead = true;
}

// For an administrator this sets tooltips and, for outdated firmware, enables the update button;
// the other controls keep their state. For any other user it disables the controls and explains
// why. The form must exist, which GetScannerInfo has checked.
void QHScannerQTModule::ShowUserRights(bool firmwareOutOfDate)
{
    Ui::QHScannerQTModuleConfigPanel& f = *m_deviceForm;
    const bool admin = IsUserAdmin();
    if (firmwareOutOfDate && admin) {
        f.m_btnUpdateFirmware->setEnabled(true);
        f.m_btnUpdateFirmware->setToolTip(
            RefreshText("If the scanner's firmware version is out of date, click this button to update the scanner"));
    } else {
        f.m_btnUpdateFirmware->setToolTip(QString());
    }
    // Set for every user and absent from the list below, because ResetButton lets everyone reset
    // the cleaning count.
    f.m_btnScnrCfgCleanedCtReset->setToolTip(
        RefreshText("Reset the scan count back to 0 after the rollers have been cleaned"));
    if (admin) {
        f.m_btnScnrCfgFricCtReset->setToolTip(
            RefreshText("Reset the scan count back to 0 after the pad has been replaced"));
        f.m_btnScnrCfgRollerCtReset->setToolTip(
            RefreshText("Reset the scan count back to 0 after the rollers have been replaced"));
        for (QWidget* w : {f.m_btnScnrCfgScanHistorySimplexReset, f.m_btnScnrCfgScanHistoryDuplexReset,
                           f.m_btnScnrCfgMultifeedCtReset, f.m_btnScnrCfgJamCtReset}) {
            w->setToolTip(RefreshText("Reset the scan count to zero"));
        }
        f.m_chkScnrCfgWarning->setToolTip(
            RefreshText("Display a notification when it is time to clean or replace the rollers"));
        return;
    }
    QWidget* const adminOnly[] = {f.m_btnScnrCfgFricCtReset,
                                  f.m_btnScnrCfgRollerCtReset,
                                  f.m_btnScnrCfgScanHistorySimplexReset,
                                  f.m_btnScnrCfgScanHistoryDuplexReset,
                                  f.m_btnScnrCfgMultifeedCtReset,
                                  f.m_btnScnrCfgJamCtReset};
    for (QWidget* w : adminOnly) {
        // This is the visible half of the rule; ResetButton tests the user's rights again before
        // it touches one of these counters.
        w->setEnabled(false);
        w->setToolTip(RefreshText("You need administrative privileges to reset this counter"));
    }
    f.m_chkFW->setEnabled(false);
    f.m_chkScnrCfgWarning->setEnabled(false);
    const QString firmwareTip = RefreshText("You need administrative privileges to update scanner firmware");
    f.m_btnUpdateFirmware->setToolTip(firmwareTip);
    f.m_chkFW->setToolTip(firmwareTip);
    f.m_chkScnrCfgWarning->setToolTip(firmwareTip);
}

void QHScannerQTModule::FitFormToTexts()
{
    // Texts longer than their placeholders get their room.
    InvalidateLayouts(m_deviceForm->m_glytScannerConfigPanel);
    if (m_deviceFormContent->sizeHint().width() > m_deviceFormContent->width() ||
        m_deviceFormContent->sizeHint().height() > m_deviceFormContent->height()) {
        // Takes the larger value of each dimension, so the content grows but never shrinks: 400 by
        // 300 with a hint of 450 by 250 becomes 450 by 300.
        m_deviceFormContent->resize(m_deviceFormContent->size().expandedTo(m_deviceFormContent->sizeHint()));
        if (m_deviceFormContent->parentWidget() == this) {
            const QRect content = m_deviceFormContent->geometry();
            // Leaves the same margin on the far sides as before the content: at position 10, 10 a
            // content of 450 by 300 needs a page of at least 470 by 320.
            resize(size().expandedTo(content.size() + QSize(2 * content.x(), 2 * content.y())));
        }
    }
}

void QHScannerQTModule::ScheduleReminderWhenDue()
{
    // Limits not read yet would take the placeholders for counts at a
    // limit of 0: nothing is due before a refresh has read the scanner.
    if (!m_reminderLimitsRead) return;
    Ui::QHScannerQTModuleConfigPanel& f = *m_deviceForm;
    // A count at or above its limit reminds the user, once per page.
    const qint64 roller = CounterValue(f.m_lblScnrCfgRollerCtVal->text());
    const qint64 friction = CounterValue(f.m_lblScnrCfgFricCtVal->text());
    const qint64 cleaned = CounterValue(f.m_lblScnrCfgCleanedCtVal->text());
    // The scheduled flag keeps a second refresh within the two seconds from starting another
    // timer; the armed flag ends the reminders once one has been shown. With a cleaning limit of
    // 5000, a count of 5000 is already due and 4999 is not.
    if (m_reminderArmed && !m_reminderScheduled && f.m_chkScnrCfgWarning->isChecked() &&
        (roller >= m_maxRollerCount || friction >= m_maxFrictionRollerCount || cleaned >= m_maxCleanCount)) {
        m_reminderScheduled = true;
        // The page is the timer's context object, so Qt drops the call if the page is destroyed
        // first. Whether the page is visible is checked when the timer fires, not here.
        QTimer::singleShot(2000, this, &QHScannerQTModule::onMaintenanceTimer1);
    }
}
