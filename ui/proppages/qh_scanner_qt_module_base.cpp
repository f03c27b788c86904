/*
 * Sets up the state that a settings page and the plug-in object share, and does the sizing, change
 * reporting and device look-up for them. There is one constructor for each role: the page's takes
 * the host's callback and may build the driver form, the plug-in object's prepares the settings
 * timer. Once setGuid has run, the names, sheet title and driver folder all describe the device it
 * found.
 */
#include "ui/proppages/qh_scanner_qt_module_base.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLayout>
#include <QPixmap>

#include "platform/base/os_version.h"
#include "platform/qtwin/qt_wide_text.h"
#include "support/utilities/program_folders.h"
#include "ui/proppages/drivers_config_form.h"

using platform::qtwin::ToQString;

namespace {

// Version 5.1 (XP) gives false and 6.0 (Vista) true; a failed query also gives false.
bool WindowsVistaOrLater()
{
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExW(&version) && version.dwMajorVersion > 5;
}

}  // namespace

CQHScannerQTModuleBase::CQHScannerQTModuleBase(QTPropSheetConnector* connector, QWidget* parent, void* hostContext,
                                               int pageIndex, HWPropPageNotify notify)
    : QWidget(parent),
      m_connector(connector),
      m_hostWidget(parent),
      m_hostContext(hostContext),
      m_notify(notify),
      m_pageIndex(pageIndex),
      m_vistaOrLater(WindowsVistaOrLater())
{
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    // On other page indexes m_driversForm stays null, which is what HasDriverForm tests.
    if (m_pageIndex == 1) BuildDriverForm();
}

CQHScannerQTModuleBase::CQHScannerQTModuleBase(QWidget* parent) : QWidget(parent)
{
    m_vistaOrLater = WindowsVistaOrLater();
    m_settingsTimer.setSingleShot(true);
    connect(&m_settingsTimer, &QTimer::timeout, this, &CQHScannerQTModuleBase::OnSettingsChangedTimer);
}

CQHScannerQTModuleBase::~CQHScannerQTModuleBase()
{
    delete m_driversForm;
    HoldHal(nullptr);
}

void CQHScannerQTModuleBase::HoldHal(IPYRHAL* hal)
{
    // Taking the new reference before releasing the old one keeps the object alive when the same
    // pointer is passed again.
    if (hal != nullptr) hal->AddRef();
    IPYRHAL* previous = m_hal;
    m_hal = hal;
    if (previous != nullptr) previous->Release();
}

bool CQHScannerQTModuleBase::HasAppsSettings() { return false; }

void CQHScannerQTModuleBase::UpdateAppsSettings() {}

void CQHScannerQTModuleBase::MarkPageChanged()
{
    // Without a callback m_changed stays 0 too, so IsChanged keeps answering false.
    if (m_notify == nullptr) return;
    m_changed = 1;
    m_notify(m_hostContext, 1);
}

void CQHScannerQTModuleBase::setGuid(QString& halClsid)
{
    // The order matters: the key search compares against m_halClsid, and both value reads use the
    // m_deviceKey it finds.
    m_halClsid = platform::qtwin::ToWide(halClsid);
    m_deviceKey = FindDeviceKey();
    m_friendlyName = ReadDeviceKeyValue(u"FriendlyName");
    m_halModel = ReadDeviceKeyValue(u"HAL_MODEL");
    m_sheetTitle = ToQString(m_friendlyName) + QLatin1Char(' ') +
                   QCoreApplication::translate("QHScannerQTModuleConfigPanel", "Properties");
    std::u16string folder;
    // A failed look-up empties the folder, so one from an earlier call cannot linger.
    m_driverFolder = GetProgramFilesX86Folder(m_halModel, folder) ? folder : std::u16string();
}

QPixmap* CQHScannerQTModuleBase::getImage(unsigned index)
{
    static const char* const kImages[] = {
        ":/images/J82.png",    ":/images/AppIcon2.png",         ":/images/AppIcon2.png",     ":/images/KZConnector.png",
        ":/images/KZLogo.png", ":/images/CalibrateScanner.png", ":/images/CleanScanner.png", ":/images/Scanner.png",
    };
    const unsigned last = static_cast<unsigned>(std::size(kImages)) - 1;
    // Index 7 and anything above it, such as 9, give the last image. Each call allocates a new
    // pixmap, which the caller must delete.
    return new QPixmap(QString::fromLatin1(kImages[index < last ? index : last]));
}

void CQHScannerQTModuleBase::InvalidateLayouts(QLayout* layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout* inner = layout->itemAt(i)->layout()) InvalidateLayouts(inner);
    }
    layout->invalidate();
}

void CQHScannerQTModuleBase::AdjustSizes()
{
    for (QWidget* child : findChildren<QWidget*>()) child->adjustSize();
    if (layout() != nullptr) {
        adjustSize();
        return;
    }
    // Without a layout the page takes the room of its children with their
    // own margins around them; a page that is not shown yet counts every
    // child that is not hidden on purpose.
    QRect room;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || (child->testAttribute(Qt::WA_WState_ExplicitShowHide) && child->isHidden())) continue;
        room |= child->geometry();
    }
    // Children whose bounds start at (10, 8) and measure 200 by 100 give a page of 220 by 116.
    if (!room.isNull()) resize(room.size() + QSize(2 * room.x(), 2 * room.y()));
}
