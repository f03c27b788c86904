/*
 * Declares a plain holder of pointers to the widgets and layouts of one form. It is not a widget
 * itself: the caller supplies one, setupUi fills it and sets the pointers, and retranslateUi later
 * renews the texts through them.
 */
#pragma once

// The device settings form "QHScannerQTModuleConfigPanel": the scanner's
// identity, the two power timeouts with their Set and Reset buttons, the
// counters with their reset buttons, the reminder switch and the firmware
// controls. Texts are translated in the form's own context.
class QCheckBox;
// Forward declarations are enough because the class stores pointers only. Code that calls
// something on a member has to include the Qt header for that type.
class QFormLayout;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QVBoxLayout;
class QWidget;

namespace Ui {

// The members are null until setupUi has run. They do not own what they point to: the widgets
// belong to the form through Qt's parent links and are deleted with it, after which the pointers
// must no longer be used.
class QHScannerQTModuleConfigPanel {
public:
    // Child of the form that carries the outer grid and is the parent of the other widgets here.
    QWidget* layoutWidget = nullptr;
    QGridLayout* m_glytScannerConfigPanel = nullptr;
    QFormLayout* m_flytScnrDetails = nullptr;
    QLabel* m_lblScnrCfgFwVersionHdr = nullptr;
    QLabel* m_lblScnrCfgFwVersionVal = nullptr;
    QLabel* m_lblScnrCfgSerNumHdr = nullptr;
    QLabel* m_lblScnrCfgSerNumVal = nullptr;
    QLabel* m_lblScnrCfgDrvVersionHdr = nullptr;
    QLabel* m_lblScnrCfgDrvVersionVal = nullptr;
    QLabel* m_lblScnrCfgTwainVersionHdr = nullptr;
    QLabel* m_lblScnrCfgTwainVersionVal = nullptr;
    QLabel* m_lblScnrCfgAboutDofsHdr = nullptr;
    QLabel* m_lblScnrCfgAboutDofsVal = nullptr;
    QFrame* m_seprScnrCfg = nullptr;
    QHBoxLayout* m_hlytPowerSettings = nullptr;
    QLabel* m_lblPowerSettings = nullptr;
    QFrame* m_seprPowerSettings = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* m_lblScnrCfgPwrSave = nullptr;
    QSpinBox* m_spnScnrCfgPwrSave = nullptr;
    QPushButton* m_btnScnrCfgTimeoutSet = nullptr;
    QPushButton* m_btnScnrCfgTimeoutReset = nullptr;
    QLabel* m_lblScnrCfgPwrOff = nullptr;
    QSpinBox* m_spnScnrCfgPwrOff = nullptr;
    QPushButton* m_btnScnrCfgOffTimeoutSet = nullptr;
    QPushButton* m_btnScnrCfgOffTimeoutReset = nullptr;
    // Right-hand column, from the roller counters down to the firmware row.
    QVBoxLayout* m_vlytScnrCfgColumnRight = nullptr;
    QLabel* m_lblScnrCfgRollerCtHdr = nullptr;
    QLabel* m_lblScnrCfgRollerCtVal = nullptr;
    QPushButton* m_btnScnrCfgRollerCtReset = nullptr;
    QLabel* m_lblScnrCfgFricCtHdr = nullptr;
    QLabel* m_lblScnrCfgFricCtVal = nullptr;
    QPushButton* m_btnScnrCfgFricCtReset = nullptr;
    QLabel* m_lblScnrCfgCleanedCtHdr = nullptr;
    QLabel* m_lblScnrCfgCleanedCtVal = nullptr;
    QPushButton* m_btnScnrCfgCleanedCtReset = nullptr;
    QGridLayout* m_glytScnrCfgScanHistory = nullptr;
    QLabel* m_lblScnrCfgAdfCtHdr = nullptr;
    QLabel* m_lblScnrCfgScanHistorySimplexHdr = nullptr;
    QLabel* m_lblScnrCfgScanHistorySimplexVal = nullptr;
    QPushButton* m_btnScnrCfgScanHistorySimplexReset = nullptr;
    QLabel* m_lblScnrCfgScanHistoryDuplexHdr = nullptr;
    QLabel* m_lblScnrCfgScanHistoryDuplexVal = nullptr;
    QPushButton* m_btnScnrCfgScanHistoryDuplexReset = nullptr;
    QLabel* m_lblScnrCfgMultifeedCtHdr = nullptr;
    QLabel* m_lblScnrCfgMultifeedCtVal = nullptr;
    QPushButton* m_btnScnrCfgMultifeedCtReset = nullptr;
    QLabel* m_lblScnrCfgJamCtHdr = nullptr;
    QLabel* m_lblScnrCfgJamCtVal = nullptr;
    QPushButton* m_btnScnrCfgJamCtReset = nullptr;
    QCheckBox* m_chkScnrCfgWarning = nullptr;
    QCheckBox* m_chkFW = nullptr;
    // Disabled by setupUi.
    QPushButton* m_btnUpdateFirmware = nullptr;

    // Builds the form on the widget (its children; no slots connected).
    void setupUi(QWidget* form);
    // Needs a completed setupUi, which already calls it once. It also overwrites the value labels
    // with placeholders.
    void retranslateUi(QWidget* form);
};

}  // namespace Ui
