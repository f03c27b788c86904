#pragma once

// The page object of the plug-in: a property-sheet page (index 0 the device
// settings, index 1 the driver settings) or the Qt plug-in object of a
// capture host (index -1), which carries the device settings form in the
// first of its two panels.
#include <QTimer>

#include "ui/proppages/qh_scanner_qt_module_base.h"

class QHPanel;
class QLabel;
class QMessageBox;
namespace Ui {
class QHScannerQTModuleConfigPanel;
}

class QHScannerQTModule : public CQHScannerQTModuleBase, public ILumModuleDocPanel, public ILumModuleCfgPanel {
    Q_OBJECT
    Q_INTERFACES(ILumModuleBase ILumModuleScanner ILumModuleDocPanel ILumModuleCfgPanel)

    J82_LOG_CLIENT_OVERRIDES(u"Scanner Driver UI")

public:
    // A property-sheet page.
    QHScannerQTModule(QTPropSheetConnector* connector, QWidget* parent, void* hostContext, int pageIndex,
                      HWPropPageNotify notify);
    // The plug-in object.
    QHScannerQTModule();
    ~QHScannerQTModule() override;

    // ILumModuleBase.
    void setModule_Instance(IDispatch* hal) override;
    void notifyChanged() override;
    void notifyChanged() const {}

    // ILumModuleDocPanel, ILumModuleCfgPanel.
    QWidget* getDocPanelUI(unsigned) override { return nullptr; }
    const QString& getDocPanelTabName(unsigned) override { return m_tabName; }
    QWidget* getCfgPanelUI(unsigned index) override;
    const QString& getCfgPanelTabName(unsigned) override { return m_tabName; }

    // Refreshes the page from the scanner; true when the information
    // document was read.
    virtual bool GetScannerInfo();
    // Sets the reminder switch from HWProps.ini.
    virtual void UpdateConfigSettings();
    void InitControls();
    int ApplyChanges();
    void UpdateDocSettings() {}

    // The panels of the plug-in object (null for a property-sheet page).
    QHPanel* Panel(int index) const { return index == 0 ? m_panel0 : index == 1 ? m_panel1 : nullptr; }
    // The device settings form (null without it).
    Ui::QHScannerQTModuleConfigPanel* DeviceForm() const { return m_deviceForm; }
    bool ReminderArmed() const { return m_reminderArmed; }
    bool ReminderScheduled() const { return m_reminderScheduled; }
    int MaxCleanCount() const { return m_maxCleanCount; }
    int MaxRollerCount() const { return m_maxRollerCount; }
    int MaxFrictionRollerCount() const { return m_maxFrictionRollerCount; }
    // The firmware-update program of the process runs (it was started and
    // has not ended yet).
    static bool IsFirmwareUpdateRunning();

    // HWProps.ini's integer, read after the per-user virtual-store copy of
    // the file was removed.
    int GetProfileIntW(const WCHAR* key, int defaultValue, const WCHAR* section);

signals:
    void moduleSettingsHaveChanged(QObject* module) override;
    void invokeGlobalHelpTopic(QString& strTopic, QString& strSubtopic) override;

public slots:
    void on_m_btnScnrCfgFricCtReset_clicked(bool checked = false);
    void on_m_btnScnrCfgRollerCtReset_clicked(bool checked = false);
    void on_m_btnScnrCfgScanHistorySimplexReset_clicked(bool checked = false);
    void on_m_btnScnrCfgCleanedCtReset_clicked(bool checked = false);
    void on_m_btnScnrCfgScanHistoryDuplexReset_clicked(bool checked = false);
    void on_m_btnScnrCfgMultifeedCtReset_clicked(bool checked = false);
    void on_m_btnScnrCfgJamCtReset_clicked(bool checked = false);
    void on_m_btnScnrCfgTimeoutSet_clicked(bool checked = false);
    void on_m_btnScnrCfgTimeoutReset_clicked(bool checked = false);
    void on_m_btnScnrCfgOffTimeoutSet_clicked(bool checked = false);
    void on_m_btnScnrCfgOffTimeoutReset_clicked(bool checked = false);
    void on_m_chkScnrDocPaperweight_toggled(bool on);
    void slotOnLinkActivated(QString link);
    void on_m_cbxAutoLunchFunc_currentIndexChanged(int index);
    void on_m_btnUpdateFirmware_clicked(bool checked = false);
    void on_m_chkFW_stateChanged(int state);
    void onMaintenanceTimer1();

public:
    // The lamp switch (nothing of the form uses it).
    void Lamp(bool on);

protected:
    // The device settings form's content widget (null without the form).
    QWidget* m_deviceFormContent = nullptr;
    bool m_reminderArmed = true;
    // A reminder is due (its timer runs).
    bool m_reminderScheduled = false;
    int m_maxCleanCount = 0;
    int m_maxRollerCount = 0;
    int m_maxFrictionRollerCount = 0;
    // The limits above have been read by a refresh.
    bool m_reminderLimitsRead = false;

private:
    void InitVars();
    // The parts of the refresh: the driver folder and the reminder limits;
    // the firmware button and what the user's rights allow; the form grown
    // to its texts; the reminder scheduled when a count reached its limit.
    void ReadReminderLimits();
    void ShowUserRights(bool firmwareOutOfDate);
    void FitFormToTexts();
    void ScheduleReminderWhenDue();
    // Builds the device form on the widget and hides what this model's
    // page does not offer.
    void BuildDeviceForm(QWidget* on);
    // Locks the scanner for a counter reset or the lamp; false, with the
    // error shown, when there is no HAL or the lock is refused.
    bool LockForMaintenance(LONG& status);
    void ResetButton(const std::u16string& counter);
    void FixQTCrash();
    void ShowError(const char* text);
    // The error box for a HAL result other than 0.
    void ShowHalError(HRESULT hr);
    // Sends the spin box's value as the sleep or power-off timeout, with
    // the other timeout kept in step; the HAL's result.
    HRESULT SendTimeout(bool powerOff);
    void TimeoutSet(bool powerOff);
    void TimeoutReset(bool powerOff);
    void ShowReminder(QMessageBox& box, QLabel* counterHeader);
    // The started firmware-update program, watched until it ends.
    void WatchFirmwareUpdate();
    void FirmwareUpdateEnded(unsigned exitCode);

    Ui::QHScannerQTModuleConfigPanel* m_deviceForm = nullptr;
    QTimer m_firmwareWatch;

    QHPanel* m_panel0 = nullptr;
    QHPanel* m_panel1 = nullptr;
};
