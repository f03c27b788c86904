/*
 * Creates, sizes, applies and destroys the property-sheet pages. CreatePage opens the shared HAL
 * object and the Qt application on first need, has the factory make a page inside a QWinWidget,
 * fits the host's sheet around it and then loads the page's settings. The page list decides how
 * long the shared things live: removing the last page closes the HAL object and ends an
 * application that was started here. Name queries may come before any page exists, so they start
 * and end the application by themselves.
 */
#include "ui/proppages/hwprop_page_manager.h"

#include <QApplication>
#include <QLocale>
#include <utility>

#include "hal/api/hal_control_codes.h"
#include "platform/base/os_version.h"
#include "platform/com/com.h"
#include "platform/files/modules.h"
#include "platform/qtwin/qmfcapp.h"
#include "platform/qtwin/qt_wide_text.h"
#include "platform/qtwin/qwinwidget.h"
#include "platform/windows/window_tree.h"
#include "ui/proppages/hal_request.h"
#include "ui/proppages/qh_scanner_qt_module.h"
#include "ui/proppages/sheet_sizing.h"

namespace {

RECT WindowRect(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

}  // namespace

CHWPropPageManager& CHWPropPageManager::Instance()
{
    static CHWPropPageManager manager;
    return manager;
}

int CHWPropPageManager::CreatePage(int pageIndex, HANDLE pluginInstance, HWND pageWindow, void* hostContext,
                                   LPCWSTR halClass, LPCWSTR halClsid, HWPropPageNotify notify)
{
    // With m_pageCount at 2, index 2 gets no page, although GetPageName has a third name.
    if (pageIndex >= m_pageCount) return 0;
    const std::u16string clsidText = halClsid != nullptr ? std::u16string(halClsid) : std::u16string();
    // Only the first page opens the HAL object; later pages share it and their halClass is not
    // looked at.
    if (m_hal == nullptr) {
        CLSID clsid{};
        if (halClass != nullptr && SUCCEEDED(CLSIDFromString(halClass, &clsid)) &&
            SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IPYRHAL, reinterpret_cast<void**>(&m_hal)))) {
            const std::u16string open = u"<HAL_CLSID>\r\n\t" + clsidText + u"\r\n</HAL_CLSID>";
            const HRESULT hr = HalRequest(m_hal, PYRHAL_CC_OPEN, &open, nullptr);
            // Anything but S_OK, S_FALSE included, counts as a failed open and gives no page.
            if (hr != S_OK) {
                ReleaseHal();
                return 0;
            }
        } else {
            // Without a HAL object the page is still made, with a null pointer in its place.
            m_hal = nullptr;
        }
    }
    // True when this call made the application. EndApplicationIfUnused ends only such a one and
    // leaves an application that the host already had.
    if (!m_applicationCreated) m_applicationCreated = QMfcApp::pluginInstance(pluginInstance);
    // Comes before the page is made, because the page's texts are looked up while it is built.
    InstallTranslators();

    // A page that cannot be made (no memory, or its constructor failed)
    // gives no page: its widget goes, and what was opened for it alone is
    // closed again. Nothing of the failure leaves through the export.
    QWinWidget* host = nullptr;
    QHScannerQTModule* page = nullptr;
    try {
        host = new QWinWidget(pageWindow);
        page = m_makePage(host, hostContext, pageIndex, notify);
    } catch (...) {
        page = nullptr;
    }
    if (page == nullptr) {
        // host is null when its own making threw, which delete accepts. The two calls after it do
        // nothing while other pages are alive.
        delete host;
        EndApplicationIfUnused();
        CloseHalIfUnused();
        return 0;
    }
    page->move(0, 0);

    host->show();
    const HWND sheet = GetParent(pageWindow);
    // Keeps the sheet from redrawing at each step of the resizing. Both branches below must
    // release the lock.
    LockWindowUpdate(sheet);
    const HWND tab = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
    // All four rectangles are taken before anything moves, since the growth is worked out from the
    // old sizes.
    const RECT sheetRect = WindowRect(sheet);
    const RECT tabRect = WindowRect(tab);
    const RECT widgetRect = WindowRect(host->nativeWindow());
    const RECT pageRect = WindowRect(pageWindow);

    // The widget is placed 6 pixels in, so 12 more in width leave 6 on either side: a widget 400
    // wide gets a page window 412 wide.
    SetWindowPos(pageWindow, nullptr, 0, 0, (widgetRect.right - widgetRect.left) + 12,
                 widgetRect.bottom - widgetRect.top, SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW);
    SetWindowPos(host->nativeWindow(), nullptr, 6, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);

    const SheetGrowth growth = ComputeSheetGrowth(tabRect, widgetRect, pageRect, GetSystemMetrics(SM_CXDLGFRAME),
                                                  GetSystemMetrics(SM_CYDLGFRAME));
    if (growth.grows) {
        SetWindowPos(tab, nullptr, 0, 0, growth.tabWidth, growth.tabHeight, SWP_NOMOVE | SWP_NOZORDER);
        SetWindowPos(sheet, nullptr, 0, 0, (sheetRect.right - sheetRect.left) + growth.dx,
                     (sheetRect.bottom - sheetRect.top) + growth.dy, SWP_NOMOVE | SWP_NOZORDER);
        // The sheet's buttons move by the amount the sheet grew and so keep their distance from
        // its lower right corner: with dx 40 and dy 30, one at (200, 300) goes to (240, 330). Ids
        // the sheet lacks are skipped.
        for (const int id : {1, 2, 0x3021, 9}) {
            const HWND button = GetDlgItem(sheet, id);
            if (button == nullptr) continue;
            const RECT place = WindowRect(button);
            POINT corner{place.left, place.top};
            // SetWindowPos places a child window in its parent's client coordinates, while
            // GetWindowRect answers in screen coordinates.
            ScreenToClient(sheet, &corner);
            SetWindowPos(button, nullptr, corner.x + growth.dx, corner.y + growth.dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
        LockWindowUpdate(nullptr);
        InvalidateRect(sheet, nullptr, TRUE);
    } else {
        LockWindowUpdate(nullptr);
    }

    QString guid = platform::qtwin::ToQString(clsidText);
    page->setGuid(guid);
    SetWindowTextW(sheet, platform::qtwin::ToWide(page->SheetTitle()).c_str());
    page->setModule_Instance(m_hal);
    if (page->HasAppsSettings()) page->UpdateAppsSettings();
    // LoadDriverSettings queries the HAL, so it has to follow setModule_Instance.
    if (page->HasDriverForm()) page->LoadDriverSettings();

    // From here on the page counts as alive and keeps the HAL object and the application in use.
    m_pages.append(Page{page, host});
    const RECT grown = WindowRect(sheet);
    // Larger than the whole sheet, so the widget covers the page window, which clips it.
    SetWindowPos(host->nativeWindow(), nullptr, 0, 0, (grown.right - grown.left) + 200,
                 (grown.bottom - grown.top) + 200, SWP_NOMOVE | SWP_NOZORDER);
    page->show();
    return 1;
}

// True when the process is Explorer on a Windows before version 6; DestroyPage then removes all
// pages, whatever index it was given. If the version cannot be read, the answer is false.
bool CHWPropPageManager::DestroyAllMode()
{
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExW(&version) || version.dwMajorVersion >= 6) return false;
    WCHAR path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
    return platform::qtwin::ToQString({path, length}).toLower().contains(QLatin1String("explorer.exe"));
}

void CHWPropPageManager::DestroyPage(int pageIndex)
{
    if (m_pages.isEmpty()) return;
    const bool all = DestroyAllMode();
    bool deleted = false;
    for (int i = 0; i < m_pages.size();) {
        if (!all && m_pages[i].page->PageIndex() != pageIndex) {
            ++i;
            continue;
        }
        // takeAt moves the next entry to position i, so i is not advanced after a removal.
        const Page gone = m_pages.takeAt(i);
        // The page goes before its host: it is a child of host, which would otherwise delete it
        // first and leave this pointer dangling.
        delete gone.page;
        delete gone.host;
        deleted = true;
        // Outside that mode one call removes one page, the first with this index.
        if (!all) break;
    }
    if (!deleted) return;
    EndApplicationIfUnused();
    CloseHalIfUnused();
}

void CHWPropPageManager::CloseHalIfUnused()
{
    if (!m_pages.isEmpty() || m_hal == nullptr) return;
    LONG status = 0;
    // Unlocking and closing need the living object, so the release comes last; their results are
    // not looked at.
    m_hal->UnlockScanner(&status);
    HalRequest(m_hal, PYRHAL_CC_CLOSE, nullptr, nullptr);
    ReleaseHal();
}

void CHWPropPageManager::SetPageFactory(HWPropPageFactory factory)
{
    m_makePage = factory ? std::move(factory) : HWPropPageFactory(MakeHWPropPage);
}

void CHWPropPageManager::ReleaseHal()
{
    IPYRHAL* hal = m_hal;
    // Cleared before Release, so that Hal() no longer hands out the pointer while the object goes.
    m_hal = nullptr;
    if (hal != nullptr) hal->Release();
}

bool CHWPropPageManager::GetPageName(int pageIndex, BSTR* name)
{
    InstallTranslators();
    static const char* const kNames[] = {"Device settings", "Driver settings", "Application settings"};
    bool written = false;
    if (pageIndex >= 0 && pageIndex <= 2 && name != nullptr) {
        // The caller owns the new BSTR and has to free it.
        const std::u16string text = platform::qtwin::ToWide(QCoreApplication::translate("Global", kNames[pageIndex]));
        *name = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        written = true;
    }
    // Ends an application that was started for this query alone; with a page alive it stays.
    EndApplicationIfUnused();
    return written;
}

void CHWPropPageManager::EndApplicationIfUnused()
{
    if (QCoreApplication::instance() == nullptr || !m_applicationCreated || !m_pages.isEmpty()) return;
    // An application made later starts without translators, so the next InstallTranslators must
    // load them again.
    m_translatorsInstalled = false;
    UnregisterTranslationBundle();
    QMfcApp::unplugInstance();
    m_applicationCreated = false;
}

// Applies every page with this index, and answers 1 even when there is none.
int CHWPropPageManager::ApplyChanges(int pageIndex)
{
    for (const Page& page : m_pages) {
        if (page.page->PageIndex() == pageIndex) page.page->ApplyChanges();
    }
    return 1;
}

// Turns the system locale into the suffix of the translation files, de_DE into "de". The full
// letter set switches the filter off. With "REFGS", it_IT needs the letter I, which is missing,
// and becomes "en".
QString CHWPropPageManager::ChooseLanguage() const
{
    const QString locale = QLocale::system().name();
    QString language = locale.left(2);
    if (m_languageLetters != QLatin1String("BREFIGSKCWT")) {
        static const struct {
            const char* language;
            const char* letters;
        } kLetters[] = {{"pt", "B"}, {"ru", "R"}, {"en", "E"},  {"fr", "F"}, {"it", "I"},
                        {"de", "G"}, {"es", "S"}, {"zh", "WC"}, {"ko", "K"}, {"tr", "T"}};
        bool kept = false;
        for (const auto& entry : kLetters) {
            if (language != QLatin1String(entry.language)) continue;
            // Chinese has two letters, and either of them is enough to keep it.
            for (const char* letter = entry.letters; *letter != 0; ++letter) {
                if (m_languageLetters.contains(QLatin1Char(*letter))) kept = true;
            }
        }
        if (!kept) language = QStringLiteral("en");
    }
    // Split only after the filter, whose table knows just "zh": zh_TW gives "tw", zh_CN gives
    // "cn".
    if (language == QLatin1String("zh")) {
        const bool traditional = locale == QLatin1String("zh_TW") || locale == QLatin1String("zh_MO") ||
                                 locale == QLatin1String("zh_HK");
        language = traditional ? QStringLiteral("tw") : QStringLiteral("cn");
    }
    return language;
}

void CHWPropPageManager::InstallTranslators()
{
    if (!m_applicationCreated) m_applicationCreated = QMfcApp::pluginInstance(GetModuleHandleW(nullptr));
    m_language = ChooseLanguage();
    // The language is chosen at each call, but the files are loaded only once until the flag is
    // cleared.
    if (m_translatorsInstalled) return;
    if (m_devicePageTranslator.load(QStringLiteral(":translations/scannerkz_") + m_language)) {
        QCoreApplication::installTranslator(&m_devicePageTranslator);
    }
    if (m_secondDevicePageTranslator.load(QStringLiteral(":flatbed_translations/scannerkz_") + m_language)) {
        QCoreApplication::installTranslator(&m_secondDevicePageTranslator);
    }
    // The driver page's and Qt's translations lie in this bundle, so it must be registered before
    // the two loads below.
    RegisterTranslationBundle();
    if (m_driverPageTranslator.load(QStringLiteral(":translations/pyrdriverconfigui_") + m_language)) {
        QCoreApplication::installTranslator(&m_driverPageTranslator);
    }
    if (m_qtTranslator.load(QStringLiteral(":translations/qt_") + m_language)) {
        QCoreApplication::installTranslator(&m_qtTranslator);
    }
    // Set even when a file did not load; its texts then stay in the source language and no later
    // call retries.
    m_translatorsInstalled = true;
}

void CHWPropPageManager::UninstallTranslators()
{
    m_translatorsInstalled = false;
    UnregisterTranslationBundle();
}

// Leaves the pages, the HAL object and the application as they are.
void CHWPropPageManager::Detach()
{
    m_translatorsInstalled = false;
    UnregisterTranslationBundle();
}
