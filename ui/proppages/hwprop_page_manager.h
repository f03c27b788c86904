#pragma once

// The process's one page manager behind the property-sheet exports: the HAL
// object the pages share, the Qt application the plug-in may own, the
// translations, the page list, the sheet's sizing and the teardown with
// the last page.
#include <QList>
#include <QString>
#include <QTranslator>
#include <string>

#include "hal/api/pyrhal.h"
#include "ui/proppages/hwprop_page_factory.h"
#include "ui/proppages/qh_scanner_qt_module_base.h"

class QHScannerQTModule;
class QWinWidget;

class CHWPropPageManager {
public:
    static CHWPropPageManager& Instance();

    int CreatePage(int pageIndex, HANDLE pluginInstance, HWND pageWindow, void* hostContext, LPCWSTR halClass,
                   LPCWSTR halClsid, HWPropPageNotify notify);
    void DestroyPage(int pageIndex);
    bool GetPageName(int pageIndex, BSTR* name);
    void InstallTranslators();
    int ApplyChanges(int pageIndex);

    // What a page does when it goes: the translators are installed again
    // by the next page or name query.
    void UninstallTranslators();
    // The library's attach and detach.
    void SetLanguageLetters(const QString& letters) { m_languageLetters = letters; }
    void Detach();

    // Puts factory in the place of the page object's own making; an empty
    // one puts the page object back.
    void SetPageFactory(HWPropPageFactory factory);

    int PageCount() const { return m_pageCount; }
    IPYRHAL* Hal() const { return m_hal; }
    // The language the translators were last chosen for ("en", "de", "cn").
    const QString& Language() const { return m_language; }

    CHWPropPageManager(const CHWPropPageManager&) = delete;
    CHWPropPageManager& operator=(const CHWPropPageManager&) = delete;

private:
    CHWPropPageManager() = default;
    ~CHWPropPageManager() = default;

    struct Page {
        QHScannerQTModule* page;
        QWinWidget* host;
    };

    QString ChooseLanguage() const;
    void ReleaseHal();
    // With no page left, the shared HAL object is unlocked, closed and
    // released: the next page opens a new one.
    void CloseHalIfUnused();
    void EndApplicationIfUnused();
    static bool DestroyAllMode();

    bool m_applicationCreated = false;
    QList<Page> m_pages;
    HWPropPageFactory m_makePage = MakeHWPropPage;
    IPYRHAL* m_hal = nullptr;
    int m_pageCount = 2;
    QString m_languageLetters = QStringLiteral("BREFIGSKCWT");
    QString m_language;
    QTranslator m_driverPageTranslator;
    QTranslator m_devicePageTranslator;
    QTranslator m_secondDevicePageTranslator;
    QTranslator m_qtTranslator;
    bool m_translatorsInstalled = false;
};

// Resource bundle 2 (Qt's and the driver page's translations), registered
// on its own.
void RegisterTranslationBundle();
void UnregisterTranslationBundle();
