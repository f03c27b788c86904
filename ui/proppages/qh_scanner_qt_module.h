#pragma once

// The page object of the plug-in: a property-sheet page (index 0 the device
// settings, index 1 the driver settings) or the Qt plug-in object of a
// capture host (index -1), which carries the device settings form in the
// first of its two panels.
#include "ui/proppages/qh_scanner_qt_module_base.h"

class QHPanel;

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

signals:
    void moduleSettingsHaveChanged(QObject* module) override;
    void invokeGlobalHelpTopic(QString& strTopic, QString& strSubtopic) override;

protected:
    // The device settings form's content widget (null without the form).
    QWidget* m_deviceFormContent = nullptr;
    bool m_reminderArmed = true;
    int m_maxCleanCount = 0;
    int m_maxRollerCount = 0;
    int m_maxFrictionRollerCount = 0;

private:
    void InitVars();

    QHPanel* m_panel0 = nullptr;
    QHPanel* m_panel1 = nullptr;
};
