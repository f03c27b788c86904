/*
 * Builds the driver settings page: a lock switch and default preset, then the TWAIN options, then
 * the WIA options. It also contains a combo box method that can move its drop-down list directly
 * below the box. setupUi stacks everything in one grid by means of a running row number, links the
 * tab order and ends with retranslateUi, which needs the finished members. The page is only laid
 * out and labelled here; no option is loaded, saved or acted on, and the preset list gets no
 * entries.
 */
#include "ui/proppages/drivers_config_form.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

void CCmbBox::showPopup()
{
    // The base call comes first because it creates the list's container when needed and gives it
    // Qt's own position. A move made earlier would be overwritten.
    QComboBox::showPopup();
    // With the flag off, the list stays where Qt and the current style have put it.
    if (!m_bRepositionPopup) return;
    // Qt offers no public access to the popup container, but it is a QFrame below the combo box,
    // so it is looked up by type. If none is found, Qt's placement stands.
    auto* popup = findChild<QFrame*>();
    if (popup == nullptr) return;
    // The popup is a top-level window, so it needs screen coordinates. For a box 24 pixels high
    // with its top left corner at (100, 200) on screen, the list goes to (100, 224), flush with
    // the lower edge.
    popup->move(mapToGlobal(QPoint(0, height())));
}

namespace Ui {
namespace {

// The form passed as parent owns the box. Its caption and tooltip come later from retranslateUi.
QCheckBox* CheckBox(QWidget* parent, const char* name)
{
    auto* box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// A heading with a sunken line that takes the rest of the row.
QHBoxLayout* Heading(QWidget* parent, const char* layoutName, QLabel*& label, const char* labelName, QFrame*& line,
                     const char* lineName)
{
    // The row is returned without a parent and belongs to the grid once the caller adds it. Label
    // and line are stored in the caller's members through the references.
    auto* row = new QHBoxLayout();
    row->setObjectName(QLatin1String(layoutName));
    label = new QLabel(parent);
    label->setObjectName(QLatin1String(labelName));
    line = new QFrame(parent);
    line->setObjectName(QLatin1String(lineName));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    row->addWidget(label);
    row->addWidget(line, 1);
    return row;
}

// Returns a new item on each call, because a layout deletes the items it holds; one spacer shared
// by two rows would be deleted twice.
QSpacerItem* VerticalSpacer() { return new QSpacerItem(20, 12, QSizePolicy::Minimum, QSizePolicy::Fixed); }

}  // namespace

void DriversConfig::setupUi(QWidget* form)
{
    if (form->objectName().isEmpty()) form->setObjectName(QStringLiteral("DriversConfig"));
    form->resize(530, 683);
    // Installed on the form itself, so the contents follow the form's size.
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_glytDriverSettings = new QGridLayout();
    m_glytDriverSettings->setObjectName(QStringLiteral("m_glytDriverSettings"));
    // Next free grid row, shared by the lambda and the direct calls below. Each use takes the
    // current number and then advances it, so moving a block renumbers the rest by itself. The
    // general part takes rows 0 to 3, the TWAIN heading row 4 and its ten boxes rows 5 to 14.
    int row = 0;
    // Stores the new box in the given member and puts it in the next row. The form is its parent
    // from the start, as the grid is not attached to the form until the end of the setup.
    auto add = [&](QCheckBox*& box, const char* name) {
        box = CheckBox(form, name);
        m_glytDriverSettings->addWidget(box, row++, 0);
    };

    m_glytDriverSettings->addLayout(Heading(form, "m_hlytGeneralSettings", m_lblGeneralSettings, "m_lblGeneralSettings",
                                            m_seprGeneralSettings, "m_seprGeneralSettings"),
                                    row++, 0);
    add(m_chkDriversLock, "m_chkDriversLock");
    gridLayout = new QGridLayout();
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_lblDriversProfile = new QLabel(form);
    m_lblDriversProfile->setObjectName(QStringLiteral("m_lblDriversProfile"));
    m_cbxDriversProfile = new CCmbBox(form);
    m_cbxDriversProfile->setObjectName(QStringLiteral("m_cbxDriversProfile"));
    m_cbxDriversProfile->setMinimumWidth(200);
    // The box grows with its longest entry but never falls below the 200 pixels set above.
    m_cbxDriversProfile->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_lblDriversProfile->setBuddy(m_cbxDriversProfile);
    gridLayout->addWidget(m_lblDriversProfile, 0, 0);
    gridLayout->addWidget(m_cbxDriversProfile, 0, 1);
    // Takes the spare width, so the preset box stays beside its label.
    gridLayout->addItem(new QSpacerItem(12, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    m_glytDriverSettings->addLayout(gridLayout, row++, 0);
    m_glytDriverSettings->addItem(VerticalSpacer(), row++, 0);

    m_glytDriverSettings->addLayout(Heading(form, "m_hlytTWAINSettings", m_lblTWAINSettings, "m_lblTWAINSettings",
                                            m_seprTWAINSettings, "m_seprTWAINSettings"),
                                    row++, 0);
    add(m_chkDriversTWAINAutoXfer, "m_chkDriversTWAINAutoXfer");
    add(m_chkDriversTWAINAutoClose, "m_chkDriversTWAINAutoClose");
    add(m_chkDriversTWAINForceUILess, "m_chkDriversTWAINForceUILess");
    add(m_chkDriversTWAINProfileOverrides, "m_chkDriversTWAINProfileOverrides");
    add(m_chkDriversTWAINFailOpenNotPresent, "m_chkDriversTWAINFailOpenNotPresent");
    add(m_chkDriversTWAINEndUserCompression, "m_chkDriversTWAINEndUserCompression");
    add(m_chkDriversTWAINRememberCompression, "m_chkDriversTWAINRememberCompression");
    add(m_chkDriversTWAINUnsupportedErr, "m_chkDriversTWAINUnsupportedErr");
    add(m_chkDriversTWAINTopmost, "m_chkDriversTWAINTopmost");
    add(m_chkDriversTWAINSuppressEnableDSFailure, "m_chkDriversTWAINSuppressEnableDSFailure");
    m_glytDriverSettings->addItem(VerticalSpacer(), row++, 0);

    m_glytDriverSettings->addLayout(Heading(form, "m_hlytWIASettings", m_lblWIASettings, "m_lblWIASettings",
                                            m_seprWIASettings, "m_seprWIASettings"),
                                    row++, 0);
    add(m_chkDriversDefaultWIAUI, "m_chkDriversDefaultWIAUI");
    add(m_chkDriversWIA1, "m_chkDriversWIA1");
    // Unlike the fixed 12-pixel gaps, this last spacer expands and keeps the rows packed at the
    // top when the form is taller than they need.
    m_glytDriverSettings->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), row++, 0);
    verticalLayout->addLayout(m_glytDriverSettings);

    // The calls chain the controls from top to bottom, each placing its second widget right after
    // its first. A new option needs its own link here as well as an add call and an entry in the
    // text table.
    QWidget::setTabOrder(m_chkDriversLock, m_cbxDriversProfile);
    QWidget::setTabOrder(m_cbxDriversProfile, m_chkDriversTWAINAutoXfer);
    QWidget::setTabOrder(m_chkDriversTWAINAutoXfer, m_chkDriversTWAINAutoClose);
    QWidget::setTabOrder(m_chkDriversTWAINAutoClose, m_chkDriversTWAINForceUILess);
    QWidget::setTabOrder(m_chkDriversTWAINForceUILess, m_chkDriversTWAINProfileOverrides);
    QWidget::setTabOrder(m_chkDriversTWAINProfileOverrides, m_chkDriversTWAINFailOpenNotPresent);
    QWidget::setTabOrder(m_chkDriversTWAINFailOpenNotPresent, m_chkDriversTWAINEndUserCompression);
    QWidget::setTabOrder(m_chkDriversTWAINEndUserCompression, m_chkDriversTWAINRememberCompression);
    QWidget::setTabOrder(m_chkDriversTWAINRememberCompression, m_chkDriversTWAINUnsupportedErr);
    QWidget::setTabOrder(m_chkDriversTWAINUnsupportedErr, m_chkDriversTWAINTopmost);
    QWidget::setTabOrder(m_chkDriversTWAINTopmost, m_chkDriversTWAINSuppressEnableDSFailure);
    QWidget::setTabOrder(m_chkDriversTWAINSuppressEnableDSFailure, m_chkDriversDefaultWIAUI);
    QWidget::setTabOrder(m_chkDriversDefaultWIAUI, m_chkDriversWIA1);

    // Runs after the widgets exist, since it writes through the member pointers.
    retranslateUi(form);
}

void DriversConfig::retranslateUi(QWidget* form)
{
    // Texts are looked up under the form's own context; where no translation is loaded, the
    // English text is shown.
    auto tr = [](const char* text) { return QCoreApplication::translate("DriversConfig", text); };
    form->setWindowTitle(tr("Form"));
    m_lblGeneralSettings->setText(tr("General"));
    m_chkDriversLock->setText(tr("Lock settings"));
    m_chkDriversLock->setToolTip(tr("Select to prevent the interface options from being changed by a user."));
    m_lblDriversProfile->setText(tr("Default preset:"));
    m_cbxDriversProfile->setToolTip(tr("Select a default preset for the TWAIN interface."));
    m_lblTWAINSettings->setText(tr("TWAIN driver"));
    // Pairs a box with its untranslated caption and tooltip.
    struct Texts {
        QCheckBox* box;
        const char* text;
        const char* tip;
    };
    // Filled from the members on each call, so the boxes have to exist by now: a null entry would
    // crash in the loop below. The strings are lookup keys, and a reworded one no longer finds its
    // old translation.
    const Texts texts[] = {
        {m_chkDriversTWAINAutoXfer, "Auto transfer", "Scanning and transfer starts when the scanner detects media."},
        {m_chkDriversTWAINAutoClose, "Auto close on transfer",
         "The interface closes automatically when scanning is complete."},
        {m_chkDriversTWAINForceUILess, "Force UI-less",
         "For use with applications that do not normally support UI-less mode."},
        {m_chkDriversTWAINProfileOverrides, "Preset overrides capabilities",
         "The default preset will override any changes made by the calling application."},
        {m_chkDriversTWAINFailOpenNotPresent, "Fail open if scanner not present",
         "Prevents the driver from opening if the scanner is not connected."},
        {m_chkDriversTWAINEndUserCompression, "Enable user compression",
         "Allows the user to specify the type of compression used."},
        {m_chkDriversTWAINRememberCompression, "Remember compression",
         "Compression settings will be saved and loaded from presets and last used settings."},
        {m_chkDriversTWAINUnsupportedErr, "Suppress TWCC_CAPSEQERROR",
         "Return default value if there is a TWCC_CAPSEQERROR error"},
        {m_chkDriversTWAINTopmost, "Make TWAIN topmost UI",
         "Always show the TWAIN interface in front of all other open windows. "},
        {m_chkDriversTWAINSuppressEnableDSFailure, "Suppress EnableDS failure", "Suppress EnableDS failure"},
        {m_chkDriversDefaultWIAUI, "Use default WIA UI",
         "Use the Microsoft WIA interface instead of the scanner's custom interface."},
        {m_chkDriversWIA1, "Emulate WIA 1.0",
         "Select to display the scanner's custom interface in WIA 1.0 applications."},
    };
    for (const Texts& t : texts) {
        // Translation happens here and not in the table, so a repeated call picks up the language
        // in force at that time.
        t.box->setText(tr(t.text));
        t.box->setToolTip(tr(t.tip));
    }
    m_lblWIASettings->setText(tr("WIA driver"));
}

}  // namespace Ui
