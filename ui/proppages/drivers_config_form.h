#pragma once

// The driver settings form "DriversConfig": the general options, the TWAIN
// data source's switches and the WIA driver's, one check box each, and the
// default preset. Texts and tooltips are translated in the form's context.
#include <QComboBox>

class QCheckBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

// A combo box whose popup can open right below the box's native window.
class CCmbBox : public QComboBox {
public:
    explicit CCmbBox(QWidget* parent = nullptr) : QComboBox(parent) {}
    void showPopup() override;

    bool m_bRepositionPopup = false;
};

namespace Ui {

class DriversConfig {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QGridLayout* m_glytDriverSettings = nullptr;
    QHBoxLayout* m_hlytGeneralSettings = nullptr;
    QLabel* m_lblGeneralSettings = nullptr;
    QFrame* m_seprGeneralSettings = nullptr;
    QCheckBox* m_chkDriversLock = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* m_lblDriversProfile = nullptr;
    CCmbBox* m_cbxDriversProfile = nullptr;
    QHBoxLayout* m_hlytTWAINSettings = nullptr;
    QLabel* m_lblTWAINSettings = nullptr;
    QFrame* m_seprTWAINSettings = nullptr;
    QCheckBox* m_chkDriversTWAINAutoXfer = nullptr;
    QCheckBox* m_chkDriversTWAINAutoClose = nullptr;
    QCheckBox* m_chkDriversTWAINForceUILess = nullptr;
    QCheckBox* m_chkDriversTWAINProfileOverrides = nullptr;
    QCheckBox* m_chkDriversTWAINFailOpenNotPresent = nullptr;
    QCheckBox* m_chkDriversTWAINEndUserCompression = nullptr;
    QCheckBox* m_chkDriversTWAINRememberCompression = nullptr;
    QCheckBox* m_chkDriversTWAINUnsupportedErr = nullptr;
    QCheckBox* m_chkDriversTWAINTopmost = nullptr;
    QCheckBox* m_chkDriversTWAINSuppressEnableDSFailure = nullptr;
    QHBoxLayout* m_hlytWIASettings = nullptr;
    QLabel* m_lblWIASettings = nullptr;
    QFrame* m_seprWIASettings = nullptr;
    QCheckBox* m_chkDriversDefaultWIAUI = nullptr;
    QCheckBox* m_chkDriversWIA1 = nullptr;

    // Builds the form on the widget (its children; no slots connected).
    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

}  // namespace Ui
