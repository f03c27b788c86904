/*
 * Builds the widget tree of a scanner settings panel in plain Qt code and fills in its texts.
 * Small helpers create one named widget or one counter row at a time; setupUi keeps the resulting
 * pointers in the class's members, arranges the widgets in a single outer grid, fixes the tab
 * order and finishes by calling retranslateUi. Because retranslateUi works through those members,
 * setupUi has to run first; after that retranslateUi can be called again, for instance when the
 * language changes. No device is read here, so the value labels hold placeholders until other code
 * fills them.
 */
#include "ui/proppages/device_settings_form.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

namespace Ui {
namespace {

// The parent owns the label and deletes it, and the text stays empty until retranslateUi sets it.
// The object name repeats the member's name, which lets findChild and style sheets pick out the
// widget.
QLabel* Label(QWidget* parent, const char* name, Qt::Alignment horizontal)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // setAlignment replaces the whole alignment, so the vertical part has to be passed together
    // with the horizontal one; AlignLeft alone would drop the vertical centring.
    label->setAlignment(horizontal | Qt::AlignVCenter);
    return label;
}

QPushButton* IconButton(QWidget* parent, const char* name, const char* icon)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    // A path that starts with ":/" is looked up in the Qt resources built into the program. If the
    // image is absent Qt reports no error, and as the button gets no text either, it would simply
    // appear blank.
    button->setIcon(QIcon(QLatin1String(icon)));
    return button;
}

// The shape decides the direction: VLine gives the divider between the two columns, HLine the rule
// that follows a heading.
QFrame* Line(QWidget* parent, const char* name, QFrame::Shape shape)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Makes a spin box for whole minutes; the unit appears only through the suffix that retranslateUi
// adds, and value() stays a plain integer.
QSpinBox* TimeoutSpinBox(QWidget* parent, const char* name, int minimum, int maximum, int value)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    // Holding down an arrow steps faster and faster, which matters for a range as wide as 0 to
    // 4320.
    spin->setAccelerated(true);
    // The range must come before the value, because setValue clamps to the range in force. A new
    // QSpinBox allows 0 to 99, so a start value of, say, 240 set first would be cut to 99.
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    return spin;
}

// A counter row: its header, its value (which takes the room) and its
// reset button.
QHBoxLayout* CounterRow(QWidget* parent, QLabel*& header, const char* headerName, QLabel*& value, const char* valueName,
                        QPushButton*& reset, const char* resetName)
{
    // The row has no parent yet: the caller has to pass it to addLayout, which takes ownership.
    // The three widgets belong to parent from the start and are handed back through the reference
    // parameters, so the caller's members are set by the time this returns.
    auto* row = new QHBoxLayout();
    header = Label(parent, headerName, Qt::AlignLeft);
    value = Label(parent, valueName, Qt::AlignRight);
    reset = IconButton(parent, resetName, ":/images/Reset.png");
    row->addWidget(header);
    // Stretch 1 against 0 for its neighbours gives the value label the spare width, which keeps
    // the reset buttons at the right edge in each counter row.
    row->addWidget(value, 1);
    row->addWidget(reset);
    return row;
}

}  // namespace

void QHScannerQTModuleConfigPanel::setupUi(QWidget* form)
{
    // A name that the caller has already given the widget is kept.
    if (form->objectName().isEmpty()) form->setObjectName(QStringLiteral("QHScannerQTModuleConfigPanel"));
    form->resize(532, 328);
    form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    form->setBaseSize(477, 270);

    layoutWidget = new QWidget(form);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    // The outer grid is installed on this inner widget and not on the form, so the inner widget is
    // placed by hand. With an offset of 10 and a size of 510 by 316 it ends at 520 by 326, just
    // inside the 532 by 328 set above. Resizing the form does not resize the grid.
    layoutWidget->setGeometry(10, 10, 510, 316);
    m_glytScannerConfigPanel = new QGridLayout(layoutWidget);
    m_glytScannerConfigPanel->setObjectName(QStringLiteral("m_glytScannerConfigPanel"));
    m_glytScannerConfigPanel->setContentsMargins(0, 0, 0, 0);

    // The widgets below take this one as parent and not the form, since a layout can only manage
    // children of the widget it is installed on.
    QWidget* w = layoutWidget;
    m_flytScnrDetails = new QFormLayout();
    m_flytScnrDetails->setObjectName(QStringLiteral("m_flytScnrDetails"));
    // Lets the value labels widen to the full field column, so that their right-aligned text ends
    // at the column's edge and not right beside the header.
    m_flytScnrDetails->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Creates a header and value pair, stores both in the members passed by reference and appends
    // them as a row. The order of the calls below is therefore the order of the rows on screen.
    auto detail = [&](QLabel*& header, const char* headerName, QLabel*& value, const char* valueName) {
        header = Label(w, headerName, Qt::AlignLeft);
        value = Label(w, valueName, Qt::AlignRight);
        m_flytScnrDetails->addRow(header, value);
    };
    detail(m_lblScnrCfgFwVersionHdr, "m_lblScnrCfgFwVersionHdr", m_lblScnrCfgFwVersionVal, "m_lblScnrCfgFwVersionVal");
    detail(m_lblScnrCfgSerNumHdr, "m_lblScnrCfgSerNumHdr", m_lblScnrCfgSerNumVal, "m_lblScnrCfgSerNumVal");
    detail(m_lblScnrCfgDrvVersionHdr, "m_lblScnrCfgDrvVersionHdr", m_lblScnrCfgDrvVersionVal,
           "m_lblScnrCfgDrvVersionVal");
    detail(m_lblScnrCfgTwainVersionHdr, "m_lblScnrCfgTwainVersionHdr", m_lblScnrCfgTwainVersionVal,
           "m_lblScnrCfgTwainVersionVal");
    detail(m_lblScnrCfgAboutDofsHdr, "m_lblScnrCfgAboutDofsHdr", m_lblScnrCfgAboutDofsVal, "m_lblScnrCfgAboutDofsVal");
    m_glytScannerConfigPanel->addLayout(m_flytScnrDetails, 0, 0);

    m_seprScnrCfg = Line(w, "m_seprScnrCfg", QFrame::VLine);
    // The outer grid has three columns: settings on the left in column 0, this divider in column 1
    // and the counters in column 2. The divider spans rows 0 to 4, so a row added on the left
    // means a larger span here and for the right column.
    m_glytScannerConfigPanel->addWidget(m_seprScnrCfg, 0, 1, 5, 1);
    // A fixed gap of 30 pixels between the details and the power settings.
    m_glytScannerConfigPanel->addItem(new QSpacerItem(20, 30, QSizePolicy::Minimum, QSizePolicy::Fixed), 1, 0);

    m_hlytPowerSettings = new QHBoxLayout();
    m_hlytPowerSettings->setObjectName(QStringLiteral("m_hlytPowerSettings"));
    m_lblPowerSettings = Label(w, "m_lblPowerSettings", Qt::AlignLeft);
    m_seprPowerSettings = Line(w, "m_seprPowerSettings", QFrame::HLine);
    m_hlytPowerSettings->addWidget(m_lblPowerSettings);
    // The rule takes the stretch, so it fills whatever width the heading text leaves in the
    // current language.
    m_hlytPowerSettings->addWidget(m_seprPowerSettings, 1);
    m_glytScannerConfigPanel->addLayout(m_hlytPowerSettings, 2, 0);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // Indents the timeout rows by 13 pixels below their heading.
    horizontalLayout->addItem(new QSpacerItem(13, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    gridLayout = new QGridLayout();
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_lblScnrCfgPwrSave = Label(w, "m_lblScnrCfgPwrSave", Qt::AlignLeft);
    // Sleep timeout: 1 to 60 minutes, starting at 15. Zero cannot be entered here, unlike in the
    // power-off box below.
    m_spnScnrCfgPwrSave = TimeoutSpinBox(w, "m_spnScnrCfgPwrSave", 1, 60, 15);
    m_btnScnrCfgTimeoutSet = IconButton(w, "m_btnScnrCfgTimeoutSet", ":/images/Set.png");
    m_btnScnrCfgTimeoutReset = IconButton(w, "m_btnScnrCfgTimeoutReset", ":/images/Reset.png");
    m_lblScnrCfgPwrOff = Label(w, "m_lblScnrCfgPwrOff", Qt::AlignLeft);
    // A long translation wraps onto further lines and does not push the spin box column aside.
    m_lblScnrCfgPwrOff->setWordWrap(true);
    // Power-off timeout: 0 to 4320 minutes, which is 72 hours, starting at 0.
    m_spnScnrCfgPwrOff = TimeoutSpinBox(w, "m_spnScnrCfgPwrOff", 0, 4320, 0);
    m_btnScnrCfgOffTimeoutSet = IconButton(w, "m_btnScnrCfgOffTimeoutSet", ":/images/Set.png");
    m_btnScnrCfgOffTimeoutReset = IconButton(w, "m_btnScnrCfgOffTimeoutReset", ":/images/Reset.png");
    // The buddy makes the ampersand in the label text work as a shortcut: "&Power off:" shows an
    // underlined P that leads to the spin box. A QLabel without a buddy would show the ampersand
    // itself.
    m_lblScnrCfgPwrSave->setBuddy(m_spnScnrCfgPwrSave);
    m_lblScnrCfgPwrOff->setBuddy(m_spnScnrCfgPwrOff);
    gridLayout->addWidget(m_lblScnrCfgPwrSave, 0, 0);
    gridLayout->addWidget(m_spnScnrCfgPwrSave, 0, 1);
    gridLayout->addWidget(m_btnScnrCfgTimeoutSet, 0, 2);
    gridLayout->addWidget(m_btnScnrCfgTimeoutReset, 0, 3);
    gridLayout->addWidget(m_lblScnrCfgPwrOff, 1, 0);
    gridLayout->addWidget(m_spnScnrCfgPwrOff, 1, 1);
    gridLayout->addWidget(m_btnScnrCfgOffTimeoutSet, 1, 2);
    gridLayout->addWidget(m_btnScnrCfgOffTimeoutReset, 1, 3);
    gridLayout->setColumnStretch(1, 1);
    horizontalLayout->addLayout(gridLayout, 1);
    m_glytScannerConfigPanel->addLayout(horizontalLayout, 3, 0);
    // The expanding spacer in the last row soaks up spare height, so the rows above stay together
    // at the top.
    m_glytScannerConfigPanel->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 0);

    m_vlytScnrCfgColumnRight = new QVBoxLayout();
    m_vlytScnrCfgColumnRight->setObjectName(QStringLiteral("m_vlytScnrCfgColumnRight"));
    m_vlytScnrCfgColumnRight->addLayout(CounterRow(w, m_lblScnrCfgRollerCtHdr, "m_lblScnrCfgRollerCtHdr",
                                                   m_lblScnrCfgRollerCtVal, "m_lblScnrCfgRollerCtVal",
                                                   m_btnScnrCfgRollerCtReset, "m_btnScnrCfgRollerCtReset"));
    m_vlytScnrCfgColumnRight->addLayout(CounterRow(w, m_lblScnrCfgFricCtHdr, "m_lblScnrCfgFricCtHdr",
                                                   m_lblScnrCfgFricCtVal, "m_lblScnrCfgFricCtVal",
                                                   m_btnScnrCfgFricCtReset, "m_btnScnrCfgFricCtReset"));
    m_vlytScnrCfgColumnRight->addLayout(CounterRow(w, m_lblScnrCfgCleanedCtHdr, "m_lblScnrCfgCleanedCtHdr",
                                                   m_lblScnrCfgCleanedCtVal, "m_lblScnrCfgCleanedCtVal",
                                                   m_btnScnrCfgCleanedCtReset, "m_btnScnrCfgCleanedCtReset"));

    // The two page counters share a grid and do not use CounterRow, because they sit indented
    // under a common heading and their columns have to line up with each other.
    m_glytScnrCfgScanHistory = new QGridLayout();
    m_glytScnrCfgScanHistory->setObjectName(QStringLiteral("m_glytScnrCfgScanHistory"));
    m_lblScnrCfgAdfCtHdr = Label(w, "m_lblScnrCfgAdfCtHdr", Qt::AlignLeft);
    // The heading spans the four columns: indent, header, value and reset button.
    m_glytScnrCfgScanHistory->addWidget(m_lblScnrCfgAdfCtHdr, 0, 0, 1, 4);
    // One spacer in row 1 is enough to indent row 2 as well, since it sets the width of the whole
    // column.
    m_glytScnrCfgScanHistory->addItem(new QSpacerItem(13, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 1, 0);
    m_lblScnrCfgScanHistorySimplexHdr = Label(w, "m_lblScnrCfgScanHistorySimplexHdr", Qt::AlignLeft);
    m_lblScnrCfgScanHistorySimplexVal = Label(w, "m_lblScnrCfgScanHistorySimplexVal", Qt::AlignRight);
    m_btnScnrCfgScanHistorySimplexReset = IconButton(w, "m_btnScnrCfgScanHistorySimplexReset", ":/images/Reset.png");
    m_lblScnrCfgScanHistoryDuplexHdr = Label(w, "m_lblScnrCfgScanHistoryDuplexHdr", Qt::AlignLeft);
    m_lblScnrCfgScanHistoryDuplexVal = Label(w, "m_lblScnrCfgScanHistoryDuplexVal", Qt::AlignRight);
    m_btnScnrCfgScanHistoryDuplexReset = IconButton(w, "m_btnScnrCfgScanHistoryDuplexReset", ":/images/Reset.png");
    m_glytScnrCfgScanHistory->addWidget(m_lblScnrCfgScanHistorySimplexHdr, 1, 1);
    m_glytScnrCfgScanHistory->addWidget(m_lblScnrCfgScanHistorySimplexVal, 1, 2);
    m_glytScnrCfgScanHistory->addWidget(m_btnScnrCfgScanHistorySimplexReset, 1, 3);
    m_glytScnrCfgScanHistory->addWidget(m_lblScnrCfgScanHistoryDuplexHdr, 2, 1);
    m_glytScnrCfgScanHistory->addWidget(m_lblScnrCfgScanHistoryDuplexVal, 2, 2);
    m_glytScnrCfgScanHistory->addWidget(m_btnScnrCfgScanHistoryDuplexReset, 2, 3);
    m_glytScnrCfgScanHistory->setColumnStretch(2, 1);
    m_vlytScnrCfgColumnRight->addLayout(m_glytScnrCfgScanHistory);

    m_vlytScnrCfgColumnRight->addLayout(CounterRow(w, m_lblScnrCfgMultifeedCtHdr, "m_lblScnrCfgMultifeedCtHdr",
                                                   m_lblScnrCfgMultifeedCtVal, "m_lblScnrCfgMultifeedCtVal",
                                                   m_btnScnrCfgMultifeedCtReset, "m_btnScnrCfgMultifeedCtReset"));
    m_vlytScnrCfgColumnRight->addLayout(CounterRow(w, m_lblScnrCfgJamCtHdr, "m_lblScnrCfgJamCtHdr",
                                                   m_lblScnrCfgJamCtVal, "m_lblScnrCfgJamCtVal", m_btnScnrCfgJamCtReset,
                                                   "m_btnScnrCfgJamCtReset"));
    m_chkScnrCfgWarning = new QCheckBox(w);
    m_chkScnrCfgWarning->setObjectName(QStringLiteral("m_chkScnrCfgWarning"));
    m_vlytScnrCfgColumnRight->addWidget(m_chkScnrCfgWarning);
    // Takes the spare height between the counters and the firmware row, which pushes the latter to
    // the bottom of the column.
    m_vlytScnrCfgColumnRight->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // This layout is kept in a local variable only; addLayout below hands it over to the column,
    // which then owns it.
    auto* firmware = new QHBoxLayout();
    m_chkFW = new QCheckBox(w);
    m_chkFW->setObjectName(QStringLiteral("m_chkFW"));
    m_btnUpdateFirmware = new QPushButton(w);
    m_btnUpdateFirmware->setObjectName(QStringLiteral("m_btnUpdateFirmware"));
    // The button starts disabled and nothing here enables it, not even ticking m_chkFW. That is
    // left to the code that uses the form.
    m_btnUpdateFirmware->setEnabled(false);
    firmware->addWidget(m_chkFW, 1);
    firmware->addWidget(m_btnUpdateFirmware);
    m_vlytScnrCfgColumnRight->addLayout(firmware);
    m_glytScannerConfigPanel->addLayout(m_vlytScnrCfgColumnRight, 0, 2, 5, 1);

    // Each call moves its second widget to directly after its first in the focus chain, so the
    // calls form a chain and have to stay in this order. To insert a control, link its predecessor
    // to it and it to its successor.
    QWidget::setTabOrder(m_spnScnrCfgPwrSave, m_btnScnrCfgTimeoutSet);
    QWidget::setTabOrder(m_btnScnrCfgTimeoutSet, m_btnScnrCfgTimeoutReset);
    QWidget::setTabOrder(m_btnScnrCfgTimeoutReset, m_spnScnrCfgPwrOff);
    QWidget::setTabOrder(m_spnScnrCfgPwrOff, m_btnScnrCfgOffTimeoutSet);
    QWidget::setTabOrder(m_btnScnrCfgOffTimeoutSet, m_btnScnrCfgOffTimeoutReset);
    QWidget::setTabOrder(m_btnScnrCfgOffTimeoutReset, m_btnScnrCfgRollerCtReset);
    QWidget::setTabOrder(m_btnScnrCfgRollerCtReset, m_btnScnrCfgFricCtReset);
    QWidget::setTabOrder(m_btnScnrCfgFricCtReset, m_btnScnrCfgCleanedCtReset);
    QWidget::setTabOrder(m_btnScnrCfgCleanedCtReset, m_btnScnrCfgScanHistorySimplexReset);
    QWidget::setTabOrder(m_btnScnrCfgScanHistorySimplexReset, m_btnScnrCfgScanHistoryDuplexReset);
    QWidget::setTabOrder(m_btnScnrCfgScanHistoryDuplexReset, m_btnScnrCfgMultifeedCtReset);
    QWidget::setTabOrder(m_btnScnrCfgMultifeedCtReset, m_btnScnrCfgJamCtReset);
    QWidget::setTabOrder(m_btnScnrCfgJamCtReset, m_chkFW);
    QWidget::setTabOrder(m_chkFW, m_btnUpdateFirmware);

    // Has to come last: it writes through the member pointers, which are null until the code above
    // has assigned them.
    retranslateUi(form);
}

// Sets the value labels back to their placeholders along with the translated texts. Code that
// calls this again on a form in use has to write the real values afterwards.
void QHScannerQTModuleConfigPanel::retranslateUi(QWidget* form)
{
    // The context and the English text together form the lookup key. Without a matching
    // translation the English text is returned, and rewording a text here detaches it from its
    // existing translations.
    auto tr = [](const char* text) { return QCoreApplication::translate("QHScannerQTModuleConfigPanel", text); };
    form->setWindowTitle(tr("Scanner Config Panel"));
    m_lblScnrCfgFwVersionHdr->setText(tr("Firmware version:"));
    // Placeholders bypass tr because they hold nothing to translate.
    m_lblScnrCfgFwVersionVal->setText(QStringLiteral("X.X"));
    m_lblScnrCfgSerNumHdr->setText(tr("Serial number:"));
    // A run of 23 letters X.
    m_lblScnrCfgSerNumVal->setText(QString(23, QLatin1Char('X')));
    m_lblScnrCfgDrvVersionHdr->setText(tr("LLD version:"));
    m_lblScnrCfgDrvVersionVal->setText(QStringLiteral("X, XXXX, X, XX"));
    m_lblScnrCfgTwainVersionHdr->setText(tr("Driver version:"));
    m_lblScnrCfgTwainVersionVal->setText(QStringLiteral("X, X, X, XXXX"));
    m_lblScnrCfgAboutDofsHdr->setText(tr("First scan on:"));
    m_lblScnrCfgAboutDofsVal->setText(QStringLiteral("XXXX XX XX"));
    m_lblPowerSettings->setText(tr("Power settings"));
    m_lblScnrCfgPwrSave->setText(tr("&Sleep mode:"));
    // The leading space separates the number from the unit, as in "15 minute(s)".
    m_spnScnrCfgPwrSave->setSuffix(tr(" minute(s)"));
    m_lblScnrCfgPwrOff->setText(tr("&Power off:"));
    m_spnScnrCfgPwrOff->setSuffix(tr(" minute(s)"));
    m_lblScnrCfgRollerCtHdr->setText(tr("Feed roller count:"));
    m_lblScnrCfgRollerCtVal->setText(QStringLiteral("X"));
    m_lblScnrCfgFricCtHdr->setText(tr("Friction roller count:"));
    m_lblScnrCfgFricCtVal->setText(QStringLiteral("XXXX"));
    m_lblScnrCfgCleanedCtHdr->setText(tr("Count since last cleaned:"));
    m_lblScnrCfgCleanedCtVal->setText(QStringLiteral("X"));
    m_lblScnrCfgAdfCtHdr->setText(tr("Total number of pages scanned:"));
    m_lblScnrCfgScanHistorySimplexHdr->setText(tr("From ADF (simplex):"));
    m_lblScnrCfgScanHistorySimplexVal->setText(QStringLiteral("X"));
    m_lblScnrCfgScanHistoryDuplexHdr->setText(tr("From ADF (duplex):"));
    m_lblScnrCfgScanHistoryDuplexVal->setText(QStringLiteral("X"));
    m_lblScnrCfgMultifeedCtHdr->setText(tr("Multifeed:"));
    m_lblScnrCfgMultifeedCtVal->setText(QStringLiteral("X"));
    m_lblScnrCfgJamCtHdr->setText(tr("Jam:"));
    m_lblScnrCfgJamCtVal->setText(QStringLiteral("X"));
    m_chkScnrCfgWarning->setText(tr("&Show maintenance reminders"));
    m_chkFW->setText(tr("Check for &firmware update"));
    m_btnUpdateFirmware->setText(tr("Update"));
}

}  // namespace Ui
