// The driver settings page: the TWAIN data source's and the WIA driver's
// switches and the default TWAIN preset in HWProps.ini.
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTextCodec>

#include "hal/api/hal_control_codes.h"
#include "platform/qtwin/qt_wide_text.h"
#include "support/xml/xml_store.h"
#include "ui/proppages/drivers_config_form.h"
#include "ui/proppages/qh_scanner_qt_module_base.h"
#include "ui/proppages/slot_connections.h"

using platform::qtwin::ToQString;
using platform::qtwin::ToWide;

namespace {

constexpr const WCHAR* kSection = u"TWAIN";
// These two markers are stored for the fixed entries of the preset box, so that the setting does
// not depend on the language in which the entries are shown.
constexpr const WCHAR* kLastUsed = u"@Last@used@";
constexpr const WCHAR* kDefaultPreset = u"_";

// Translates at each call, in the context of the base class.
QString BaseText(const char* text) { return QCoreApplication::translate("CQHScannerQTModuleBase", text); }

// A switch of the page and its key, in the order the page reads them.
struct Switch {
    // A pointer to member, so the constant tables need no form until (f.*s.box) applies them to
    // one.
    QCheckBox* Ui::DriversConfig::*box;
    const WCHAR* key;
};

// m_chkDriversWIA1 is in neither table, because its value also depends on the Windows version;
// loading and saving treat it separately.
const Switch kReadOrder[] = {
    {&Ui::DriversConfig::m_chkDriversDefaultWIAUI, u"DEFAULT_WIA_UI"},
    {&Ui::DriversConfig::m_chkDriversTWAINAutoXfer, u"TWAIN_AutoXfer"},
    {&Ui::DriversConfig::m_chkDriversTWAINAutoClose, u"TWAIN_AutoClose"},
    {&Ui::DriversConfig::m_chkDriversTWAINForceUILess, u"TWAIN_ForceUILess"},
    {&Ui::DriversConfig::m_chkDriversTWAINProfileOverrides, u"TWAIN_ProfileOverrides"},
    {&Ui::DriversConfig::m_chkDriversTWAINEndUserCompression, u"TWAIN_EndUserCompression"},
    {&Ui::DriversConfig::m_chkDriversTWAINRememberCompression, u"TWAIN_RememberCompression"},
    {&Ui::DriversConfig::m_chkDriversTWAINFailOpenNotPresent, u"TWAIN_FailOpenNotPresent"},
    {&Ui::DriversConfig::m_chkDriversTWAINTopmost, u"TWAIN_Topmost"},
    {&Ui::DriversConfig::m_chkDriversTWAINUnsupportedErr, u"TWAIN_Seq_Unsupport"},
    {&Ui::DriversConfig::m_chkDriversLock, u"DriversSettingsLock"},
    {&Ui::DriversConfig::m_chkDriversTWAINSuppressEnableDSFailure, u"TWAIN_SuppressEnableDSFailure"},
};

// The same twelve switches as in kReadOrder, with m_chkDriversLock and
// m_chkDriversTWAINUnsupportedErr changing places. A new switch has to go into both tables, or it
// is shown without being saved or saved without being loaded.
const Switch kWriteOrder[] = {
    {&Ui::DriversConfig::m_chkDriversDefaultWIAUI, u"DEFAULT_WIA_UI"},
    {&Ui::DriversConfig::m_chkDriversTWAINAutoXfer, u"TWAIN_AutoXfer"},
    {&Ui::DriversConfig::m_chkDriversTWAINAutoClose, u"TWAIN_AutoClose"},
    {&Ui::DriversConfig::m_chkDriversTWAINForceUILess, u"TWAIN_ForceUILess"},
    {&Ui::DriversConfig::m_chkDriversTWAINProfileOverrides, u"TWAIN_ProfileOverrides"},
    {&Ui::DriversConfig::m_chkDriversTWAINEndUserCompression, u"TWAIN_EndUserCompression"},
    {&Ui::DriversConfig::m_chkDriversTWAINRememberCompression, u"TWAIN_RememberCompression"},
    {&Ui::DriversConfig::m_chkDriversTWAINFailOpenNotPresent, u"TWAIN_FailOpenNotPresent"},
    {&Ui::DriversConfig::m_chkDriversTWAINTopmost, u"TWAIN_Topmost"},
    {&Ui::DriversConfig::m_chkDriversLock, u"DriversSettingsLock"},
    {&Ui::DriversConfig::m_chkDriversTWAINUnsupportedErr, u"TWAIN_Seq_Unsupport"},
    {&Ui::DriversConfig::m_chkDriversTWAINSuppressEnableDSFailure, u"TWAIN_SuppressEnableDSFailure"},
};

// A file of the presets folder is a preset when it loads as XML and holds
// a stream of an image source of a document source.
bool IsPresetFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    // A byte order mark picks the UTF encoding; without one the bytes are read as UTF-8.
    const QString text = QTextCodec::codecForUtfText(bytes, QTextCodec::codecForName("UTF-8"))->toUnicode(bytes);
    MSXML6StoreSTL store;
    const std::u16string xml = ToWide(text);
    if (!store.ParseXML(xml.c_str())) return false;
    // The answer is whether this path exists in the document.
    return store.SetContext(
        u"/Scanner/DocumentSources/List/Item[@Name=\"DocumentSource\"]      /ImageSources/List/"
        u"Item[@Name=\"ImageSource\"]/Streams/List/Item[@Name=\"Stream\"]");
}

}  // namespace

void CQHScannerQTModuleBase::BuildDriverForm()
{
    m_driversForm = new Ui::DriversConfig();
    m_driversForm->setupUi(this);
    // Follows setupUi, because the slots are matched by name to the widgets it makes.
    ConnectSlotsByNameOnce(this);
    m_driversForm->m_cbxDriversProfile->m_bRepositionPopup = true;
    AdjustSizes();
    Ui::DriversConfig& f = *m_driversForm;
    // Without elevated rights the form is for reading only. The tooltip tells an administrator who
    // is not elevated where to open the page, and tells other users that they lack the rights.
    if (!IsUserAdmin()) {
        const QString tip = QCoreApplication::translate(
            "QHScannerQTModuleConfigPanel",
            IsUserInAdminGroup()
                ? "This option can only be changed when the scanner properties windows are opened from the Windows "
                  "Control Panel."
                : "You need administrative privileges to change this setting.");
        // Holds all the check boxes and the preset box; a control added to the form needs an entry
        // here to be locked as well.
        QWidget* const locked[] = {f.m_chkDriversDefaultWIAUI,
                                   f.m_chkDriversWIA1,
                                   f.m_chkDriversTWAINAutoXfer,
                                   f.m_chkDriversTWAINAutoClose,
                                   f.m_chkDriversTWAINForceUILess,
                                   f.m_chkDriversTWAINProfileOverrides,
                                   f.m_chkDriversTWAINFailOpenNotPresent,
                                   f.m_chkDriversTWAINEndUserCompression,
                                   f.m_chkDriversTWAINRememberCompression,
                                   f.m_chkDriversTWAINUnsupportedErr,
                                   f.m_chkDriversTWAINTopmost,
                                   f.m_chkDriversTWAINSuppressEnableDSFailure,
                                   f.m_chkDriversLock,
                                   f.m_cbxDriversProfile};
        for (QWidget* widget : locked) {
            widget->setEnabled(false);
            widget->setToolTip(tip);
        }
    }
    // Hidden but still loaded and saved with the other switches, so its stored state survives a
    // save.
    f.m_chkDriversTWAINFailOpenNotPresent->hide();
}

QString CQHScannerQTModuleBase::PresetsFolder() const
{
    // Qt lists the locations by priority, so the first one is used. The scanner model gives each
    // model its own folder.
    const QStringList data = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    return (data.isEmpty() ? QString() : data.first()) + QStringLiteral("/Lumexa/TWAIN/") + ToQString(m_halModel);
}

// Fills the form from the HAL's answer, HWProps.ini and the presets folder; without a driver form
// it does nothing.
void CQHScannerQTModuleBase::LoadDriverSettings()
{
    if (m_driversForm == nullptr) return;
    Ui::DriversConfig& f = *m_driversForm;

    // Auto transfer is offered for a scanner with a media sensor, or one
    // combined with another device.
    MSXML6StoreSTL supported;
    BSTR text = nullptr;
    const HRESULT hr = SendHALControl(PYRHAL_CC_GET_SUPPORTED, nullptr, &text, nullptr, nullptr);
    // The text is parsed only after S_OK and when it is not null. SysFreeString below accepts
    // null, so it needs no test.
    const bool loaded = hr == S_OK && text != nullptr && supported.ParseXML(text);
    SysFreeString(text);
    if (loaded) {
        // The registry is searched only when the HAL reports no media sensor.
        const bool offered = supported.SetContext(u"/.//Item[@Name=\"Sensor\"][@Type=\"Media\"]") || HasCombineWith();
        f.m_chkDriversTWAINAutoXfer->setVisible(offered);
        // The box is only ever disabled here, never enabled, so the lock that BuildDriverForm sets
        // for users without rights stays.
        if (!offered) f.m_chkDriversTWAINAutoXfer->setEnabled(false);
    } else {
        // When the HAL's answer cannot be had, the box is shown but cannot be changed.
        f.m_chkDriversTWAINAutoXfer->setVisible(true);
        f.m_chkDriversTWAINAutoXfer->setEnabled(false);
    }
    if (!m_vistaOrLater) f.m_chkDriversWIA1->hide();

    // Set before setChecked, whose signal reaches the slot on_m_chkDriversWIA1_stateChanged: the
    // slot finds the box equal to this value and asks no question during loading.
    m_wia10AtLoad = GetIniInt(u"EMULATE_WIA_1_0", 0, kSection) != 0 ? 1 : 0;
    f.m_chkDriversWIA1->setChecked(m_wia10AtLoad == 1);
    // A missing key reads as 0, unticked; any other number than 0 ticks the box.
    for (const Switch& s : kReadOrder) (f.*s.box)->setChecked(GetIniInt(s.key, 0, kSection) != 0);

    // With nothing stored, the last used settings are taken as the choice.
    const QString stored = ToQString(GetIniString(u"DriversProfile", kLastUsed, kSection));
    const QString folder = PresetsFolder();
    QDir().mkpath(folder);

    CCmbBox* combo = f.m_cbxDriversProfile;
    combo->addItem(BaseText("Default settings"));
    combo->addItem(BaseText("Last used settings"));
    // Any stored text but "_" first selects "Last used settings". The loop below moves the choice
    // when it finds the stored preset, so a preset whose file is gone falls back to this entry.
    combo->setCurrentIndex(stored == ToQString(kDefaultPreset) ? 0 : 1);
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo& file : files) {
        // Compares the first eight characters, so names that merely begin with "LastUsed" are left
        // out too.
        if (file.fileName().left(8) == QLatin1String("LastUsed")) continue;
        // Cuts at the last dot only: "A4.color.xml" becomes "A4.color". Without a dot lastIndexOf
        // gives -1, for which left returns the whole name.
        const QString name = file.fileName().left(file.fileName().lastIndexOf(QLatin1Char('.')));
        // A name with a line break cannot be stored as the default preset.
        if (name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n'))) continue;
        // Comes after the tests of the name because it reads and parses the whole file.
        if (!IsPresetFile(file.filePath())) continue;
        combo->addItem(name);
        if (name == stored) combo->setCurrentIndex(combo->count() - 1);
    }
    // The longest name gets its room.
    InvalidateLayouts(layout());
    // Only grows the page; a smaller hint leaves the size as it is.
    resize(size().expandedTo(sizeHint()));
}

int CQHScannerQTModuleBase::SaveDriverSettings()
{
    // Index 1 is the driver page. The other pages have nothing to save here and still answer 1, as
    // does a refused save.
    if (m_pageIndex != 1 || m_driversForm == nullptr) return 1;
    // The switches hold for every user's scans.
    if (!IsUserAdmin()) {
        LOG_WARN_MSG(u"SaveDriverSettings refused for a user without elevated administrator rights");
        return 1;
    }
    Ui::DriversConfig& f = *m_driversForm;
    // Before Vista the box is hidden, and 0 is written whatever its state.
    const int wia10 = f.m_chkDriversWIA1->isChecked() && m_vistaOrLater ? 1 : 0;
    WriteIniInt(u"EMULATE_WIA_1_0", wia10);
    for (const Switch& s : kWriteOrder) WriteIniInt(s.key, (f.*s.box)->isChecked() ? 1 : 0);
    // The two fixed entries are known by their translated texts and turned back into their
    // markers; any other text is a preset's name and is stored as shown.
    QString profile = f.m_cbxDriversProfile->currentText();
    if (profile == BaseText("Default settings")) {
        profile = ToQString(kDefaultPreset);
    } else if (profile == BaseText("Last used settings")) {
        profile = ToQString(kLastUsed);
    }
    WriteIniString(u"DriversProfile", ToWide(profile).c_str(), kSection);
    // Compares with the value at loading, so ticking the box and unticking it again before saving
    // brings no message.
    if (m_vistaOrLater && wia10 != m_wia10AtLoad) {
        QMessageBox::information(this, BaseText("Attention!"), BaseText("Power cycle the scanner and click OK."),
                                 QMessageBox::Ok);
    }
    return 1;
}

void CQHScannerQTModuleBase::on_m_chkDriversWIA1_stateChanged(int state)
{
    const bool ticked = state == Qt::Checked;
    // Back at the loaded value there is nothing to confirm. This also ends the nested call after a
    // refusal: loaded unticked, the user ticks and answers No, setChecked(false) calls this slot
    // again, and it returns here.
    if (ticked == (m_wia10AtLoad == 1)) return;
    // No is the default button, so pressing Enter does not accept the change.
    const QMessageBox::StandardButton answer = QMessageBox::information(
        this, BaseText("Attention!"), BaseText("This will change WIA driver behaviour. Do you want to continue?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        if (m_driversForm != nullptr) m_driversForm->m_chkDriversWIA1->setChecked(!ticked);
        return;
    }
    MarkPageChanged();
    // The host may have given no callback.
    if (m_notify != nullptr) m_notify(m_hostContext, 1);
}

// This slot and those below ask nothing and mark the page at each change, even one that brings
// back the loaded value. Their names join the widget's name and its signal, which the connection
// by name relies on, so renaming a widget means renaming its slot.
void CQHScannerQTModuleBase::on_m_chkDriversDefaultWIAUI_stateChanged(int) { MarkPageChanged(); }
void CQHScannerQTModuleBase::on_m_chkDriversTWAINAutoXfer_stateChanged(int) { MarkPageChanged(); }
void CQHScannerQTModuleBase::on_m_chkDriversTWAINAutoClose_stateChanged(int) { MarkPageChanged(); }
void CQHScannerQTModuleBase::on_m_chkDriversTWAINForceUILess_stateChanged(int) { MarkPageChanged(); }
void CQHScannerQTModuleBase::on_m_chkDriversTWAINProfileOverrides_stateChanged(int) { MarkPageChanged(); }
void CQHScannerQTModuleBase::on_m_chkDriversTWAINEndUserCompression_stateChanged(int) { MarkPageChanged(); }
void CQHScannerQTModuleBase::on_m_chkDriversTWAINRememberCompression_stateChanged(int) { MarkPageChanged(); }
void CQHScannerQTModuleBase::on_m_chkDriversTWAINFailOpenNotPresent_stateChanged(int) { MarkPageChanged(); }
void CQHScannerQTModuleBase::on_m_chkDriversTWAINTopmost_stateChanged(int) { MarkPageChanged(); }
void CQHScannerQTModuleBase::on_m_chkDriversTWAINUnsupportedErr_stateChanged(int) { MarkPageChanged(); }
void CQHScannerQTModuleBase::on_m_chkDriversLock_stateChanged(int) { MarkPageChanged(); }
void CQHScannerQTModuleBase::on_m_chkDriversTWAINSuppressEnableDSFailure_stateChanged(int) { MarkPageChanged(); }
void CQHScannerQTModuleBase::on_m_cbxDriversProfile_currentIndexChanged(int) { MarkPageChanged(); }
