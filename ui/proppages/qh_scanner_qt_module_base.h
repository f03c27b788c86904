#pragma once

// The base of every page object of the plug-in: what both pages share (the
// device's identity from the registry, the HAL object, the host's callback,
// the driver form) and the services they call: HAL requests, administrator
// tests, device-key look-ups, HWProps.ini, the firmware updater's per-user
// setting, edits of the settings documents, starting a program and waiting
// for it, a module's file version, and the logging methods.
#include <QList>
#include <QMap>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <string>

#include "hal/api/pyrhal.h"
#include "support/logging/func_trace.h"
#include "support/logging/log_client.h"
#include "ui/proppages/lum_module_interfaces.h"

class QLayout;
class QSpinBox;
class QTPropSheetConnector;
namespace Ui {
class DriversConfig;
}

// The host's change callback: host context, 1 for changed.
using HWPropPageNotify = void (*)(void* hostContext, int changed);

class CQHScannerQTModuleBase : public QWidget, public ILumModuleBase, public ILumModuleScanner {
    Q_OBJECT
    Q_INTERFACES(ILumModuleBase ILumModuleScanner)

    J82_LOG_CLIENT_METHODS(u"Base Scanner Driver UI")

public:
    // A property-sheet page.
    CQHScannerQTModuleBase(QTPropSheetConnector* connector, QWidget* parent, void* hostContext, int pageIndex,
                           HWPropPageNotify notify);
    // The Qt plug-in object.
    explicit CQHScannerQTModuleBase(QWidget* parent);
    ~CQHScannerQTModuleBase() override;

    virtual bool HasAppsSettings();
    virtual std::u16string GetModuleFileVersion(const std::u16string& path);
    virtual bool IsUserAdmin();
    virtual bool IsUserInAdminGroup();
    virtual HRESULT SendHALControl(LONG controlCode, BSTR xmlIn, BSTR* xmlOut, VARIANT* in, VARIANT* out);
    virtual bool IsFirmwareCheckEnabled();
    virtual void setNotAsking(int value);
    virtual void UpdateAppsSettings();
    virtual void AlignSpinBoxPrefix(QSpinBox* first, QSpinBox* second);

    // ILumModuleBase (slots 2, 8, 9 and 10 are the derived class's).
    void setGuid(QString& halClsid) override;
    int getModuleType() override { return 1; }
    QStringList getModuleNames() override { return QStringList{m_moduleName}; }
    const QString& getModuleName() override { return m_moduleName; }
    QPixmap* getImage(unsigned index) override;
    bool isModuleEnabled() override { return true; }
    void setHostWidget(QWidget* host) override { m_hostWidget = host; }

    // ILumModuleScanner.
    const QString& getScannerDisplayName() override { return m_displayName; }
    const QString& getStyleSheet() override { return m_styleSheet; }
    const QString& getFontFileName() override { return m_fontFileName; }
    QString passThroughText(QString text) override { return text; }
    void acceptText(QString) override {}
    QWidget* getAdvancedUI(AdvancedUIID) override { return nullptr; }
    QWidget* getScannerPanelUI() override { return nullptr; }

    // The body of every change slot: tells the host, when it gave a
    // callback, that the page changed.
    void MarkPageChanged();

    // The device key (below HKLM) whose HAL_CLSID equals this page's text;
    // empty when none does.
    std::u16string FindDeviceKey();
    // A string value of the device key; empty when the key or value is
    // missing.
    std::u16string ReadDeviceKeyValue(const WCHAR* name);
    bool HasCombineWith();

    // HWProps.ini in the driver folder.
    int GetIniInt(const WCHAR* key, int defaultValue, const WCHAR* section);
    std::u16string GetIniString(const WCHAR* key, const WCHAR* defaultValue, const WCHAR* section);
    // Writes a shared setting: only for an elevated administrator (false
    // otherwise). A missing or empty file first gets the UTF-16 byte-order
    // mark.
    bool WriteIniString(const WCHAR* key, const WCHAR* value, const WCHAR* section);
    bool WriteIniInt(const WCHAR* key, int value);

    // The firmware updater's per-user key (below HKEY_CURRENT_USER).
    std::u16string FirmwareUpdaterKey() const;

    // Sets IsCurrent of the enumeration's values in the supported settings
    // and sends them as the current settings (an elevated administrator's
    // change only: E_ACCESSDENIED otherwise).
    HRESULT SetEnumCurrentValues(const QString& basePath, const QMap<QString, bool>& values, bool signal);

    // Starts the program and waits for it, dispatching window messages and
    // Qt's events meanwhile; the exit code, or the wait's or start's error.
    // With stillRunning, a program that outlives the wait is handed back
    // there (the process's handle, the caller's to close; null otherwise).
    unsigned RunProcessAndWait(const std::u16string& program, const std::u16string& folder,
                               const std::u16string& arguments, DWORD creationFlags, int timeoutSeconds,
                               HANDLE* stillRunning = nullptr);

    // The driver form's settings (page index 1).
    virtual void LoadDriverSettings();
    virtual int SaveDriverSettings();
    bool HasDriverForm() const { return m_driversForm != nullptr; }
    Ui::DriversConfig* DriverForm() const { return m_driversForm; }
    // The folder the driver page lists the TWAIN presets of.
    QString PresetsFolder() const;

    int PageIndex() const { return m_pageIndex; }
    bool IsChanged() const { return m_changed != 0; }
    const QString& SheetTitle() const { return m_sheetTitle; }
    const std::u16string& FriendlyName() const { return m_friendlyName; }
    const std::u16string& HalModel() const { return m_halModel; }
    const std::u16string& DriverFolder() const { return m_driverFolder; }
    void SetDriverFolder(const std::u16string& folder) { m_driverFolder = folder; }
    IPYRHAL* Hal() const { return m_hal; }

    // One queued edit of the settings timer.
    struct SettingsEdit {
        QString nodePath;
        QString attribute;
        QString value;
    };

public slots:
    // The driver form's change slots.
    void on_m_chkDriversDefaultWIAUI_stateChanged(int state);
    void on_m_chkDriversWIA1_stateChanged(int state);
    void on_m_chkDriversTWAINAutoXfer_stateChanged(int state);
    void on_m_chkDriversTWAINAutoClose_stateChanged(int state);
    void on_m_chkDriversTWAINForceUILess_stateChanged(int state);
    void on_m_chkDriversTWAINProfileOverrides_stateChanged(int state);
    void on_m_chkDriversTWAINEndUserCompression_stateChanged(int state);
    void on_m_chkDriversTWAINRememberCompression_stateChanged(int state);
    void on_m_chkDriversTWAINFailOpenNotPresent_stateChanged(int state);
    void on_m_chkDriversTWAINTopmost_stateChanged(int state);
    void on_m_chkDriversTWAINUnsupportedErr_stateChanged(int state);
    void on_m_chkDriversLock_stateChanged(int state);
    void on_m_chkDriversTWAINSuppressEnableDSFailure_stateChanged(int state);
    void on_m_cbxDriversProfile_currentIndexChanged(int index);
    void OnSettingsChangedTimer();

protected:
    // Every child, then the page, adjusts its size to its contents.
    void AdjustSizes();
    // Drops what a layout and the layouts inside it know of their items'
    // sizes, so that texts set since count.
    static void InvalidateLayouts(QLayout* layout);
    // Takes a new HAL object (one reference of its own) and drops the old.
    void HoldHal(IPYRHAL* hal);

    QString m_moduleName;
    QString m_displayName;
    QString m_tabName;
    QString m_styleSheet;
    QString m_fontFileName;
    QString m_sheetTitle;
    std::u16string m_halClsid;
    IPYRHAL* m_hal = nullptr;
    QTPropSheetConnector* m_connector = nullptr;
    QWidget* m_hostWidget = nullptr;
    void* m_hostContext = nullptr;
    HWPropPageNotify m_notify = nullptr;
    std::u16string m_friendlyName;
    std::u16string m_halModel;
    std::u16string m_deviceKey;
    int m_wia10AtLoad = 0;
    std::u16string m_driverFolder;
    int m_pageIndex = -1;
    int m_changed = 0;
    bool m_vistaOrLater = false;
    Ui::DriversConfig* m_driversForm = nullptr;
    QTimer m_settingsTimer;
    QList<SettingsEdit> m_editQueue;

private:
    std::u16string IniPath() const;
    // Builds the driver form on the page (page index 1).
    void BuildDriverForm();
};
