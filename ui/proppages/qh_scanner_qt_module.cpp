/*
 * Builds the page object in its two shapes and ties it to the scanner's HAL. A property-sheet page
 * carries the device form itself, and only at index 0; the plug-in object owns two panels and puts
 * the form on the first. Both constructors install the translators before building the form and
 * end with InitVars, and the destructor uninstalls them. Later, setModule_Instance exchanges the
 * held HAL and refreshes the form, while notifyChanged only refreshes.
 */
#include "ui/proppages/qh_scanner_qt_module.h"

#include <QCheckBox>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>

#include "hal/api/hal_control_codes.h"
#include "platform/com/variant.h"
#include "support/xml/xml_store.h"
#include "ui/proppages/device_settings_form.h"
#include "ui/proppages/hwprop_page_manager.h"
#include "ui/proppages/qh_panel.h"
#include "ui/proppages/slot_connections.h"

namespace {

QString BrandStyleSheet()
{
    const QString before(30, QLatin1Char(' '));
    // Both gradient stops have the same colour, so the background is a flat one.
    return QStringLiteral("{") + before + QStringLiteral("background-color:") + before +
           QStringLiteral("qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #E67600,stop:1 #E67600);") + before +
           QStringLiteral("background-repeat: no-repeat;") + before + QStringLiteral("background-position: top left;") +
           QString(28, QLatin1Char(' ')) + QStringLiteral("}");
}

}  // namespace

QHScannerQTModule::QHScannerQTModule(QTPropSheetConnector* connector, QWidget* parent, void* hostContext, int pageIndex,
                                     HWPropPageNotify notify)
    : CQHScannerQTModuleBase(connector, parent, hostContext, pageIndex, notify)
{
    CHWPropPageManager::Instance().InstallTranslators();
    if (pageIndex == 0) {
        BuildDeviceForm(this);
        // Slots are matched to widgets by object name, so the form has to exist by now.
        ConnectSlotsByNameOnce(this);
        AdjustSizes();
    }
    InitVars();
}

QHScannerQTModule::QHScannerQTModule() : CQHScannerQTModuleBase(nullptr)
{
    CHWPropPageManager::Instance().InstallTranslators();
    // Both panels are children of this object, so Qt deletes them with it.
    m_panel0 = new QHPanel(this);
    m_panel1 = new QHPanel(this);
    BuildDeviceForm(m_panel0);
    ConnectSlotsByNameOnce(this);
    InitVars();
}

QHScannerQTModule::~QHScannerQTModule()
{
    // The form object only holds pointers; the widgets themselves belong to their Qt parents.
    delete m_deviceForm;
    CHWPropPageManager::Instance().UninstallTranslators();
}

void QHScannerQTModule::BuildDeviceForm(QWidget* on)
{
    m_deviceForm = new Ui::QHScannerQTModuleConfigPanel();
    m_deviceForm->setupUi(on);
    // Non-null from here on, which is how the rest of the class tells that the form exists.
    m_deviceFormContent = m_deviceForm->layoutWidget;
    QWidget* const hidden[] = {m_deviceForm->m_btnScnrCfgScanHistorySimplexReset,
                               m_deviceForm->m_btnScnrCfgScanHistoryDuplexReset,
                               m_deviceForm->m_btnScnrCfgMultifeedCtReset,
                               m_deviceForm->m_btnScnrCfgJamCtReset,
                               m_deviceForm->m_btnUpdateFirmware,
                               m_deviceForm->m_chkFW,
                               m_deviceForm->m_lblScnrCfgAboutDofsVal,
                               m_deviceForm->m_lblScnrCfgAboutDofsHdr};
    for (QWidget* widget : hidden) widget->hide();
    // The timer is only prepared here, to fire every 200 ms once something starts it.
    m_firmwareWatch.setInterval(200);
    connect(&m_firmwareWatch, &QTimer::timeout, this, &QHScannerQTModule::WatchFirmwareUpdate);
}

void QHScannerQTModule::InitVars()
{
    FUNC_TRACE(u"QHScannerQTModule::InitVars");
    static_cast<void>(funcTrace_);  // the entry and exit lines only
    m_moduleName = QStringLiteral("J82");
    m_tabName = QStringLiteral("&") + m_moduleName;
    m_displayName = QString::fromUtf8("Stravo\u00ae J82 Scanner");
    m_styleSheet = BrandStyleSheet();
    m_fontFileName = QStringLiteral("DejaVuSans-Bold.ttf");
    m_halClsid.clear();
    const QDir fonts(QStringLiteral(":/fonts"));
    for (const QString& file : fonts.entryList(QDir::Files)) QFontDatabase::addApplicationFont(fonts.filePath(file));
    FUNC_TRACE_END();
}

void QHScannerQTModule::setModule_Instance(IDispatch* hal)
{
    // The two pointers have different interface types, so they are compared as IUnknown. Passing
    // the HAL already held skips the exchange but still refreshes the form below.
    if (static_cast<IUnknown*>(hal) != static_cast<IUnknown*>(m_hal)) {
        IPYRHAL* asked = nullptr;
        if (hal == nullptr || FAILED(hal->QueryInterface(IID_IPYRHAL, reinterpret_cast<void**>(&asked)))) {
            // A null object, or one that does not offer IID_IPYRHAL, leads to HoldHal being called
            // with null.
            asked = nullptr;
        }
        HoldHal(asked);
        // Gives back the reference that QueryInterface added for this function.
        if (asked != nullptr) asked->Release();
    }
    if (getCfgPanelUI(0) != nullptr) GetScannerInfo();
    getDocPanelUI(0);
    if (m_deviceFormContent != nullptr) {
        UpdateConfigSettings();
        GetScannerInfo();
    }
}

void QHScannerQTModule::notifyChanged() { GetScannerInfo(); }

// Index 0 yields the form's content, which is null on a page built without the form; other indexes
// have no panel.
QWidget* QHScannerQTModule::getCfgPanelUI(unsigned index) { return index == 0 ? m_deviceFormContent : nullptr; }

void QHScannerQTModule::InitControls()
{
    // The two parts are tested separately, so a page loads just the settings it has controls for.
    if (HasAppsSettings()) UpdateAppsSettings();
    if (HasDriverForm()) LoadDriverSettings();
}
