// Qt's Windows-migration widgets over the stand-in: the plug-in's own
// application, a widget that lives in a host's window, and Qt's settings
// in the registry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <cstdlib>

#include "platform/qtwin/qmfcapp.h"
#include "platform/qtwin/qwinwidget.h"
#include "platform/qtwin/registry_settings.h"
#include "platform/registry/registry.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"
#include "platform/windows/windows_ui.h"
#include "support/utilities/message_pump.h"

namespace {

// Each test starts without a Qt application and makes its own through QMfcApp. TearDown ends it
// even when an ASSERT left the test early, so the next test finds none again.
class QtWin : public testing::Test {
protected:
    // Qt chooses its platform plug-in when the application is made, so the variable must be set
    // before the first pluginInstance call. With offscreen no display is needed.
    void SetUp() override { setenv("QT_QPA_PLATFORM", "offscreen", 1); }
    void TearDown() override { QMfcApp::unplugInstance(); }
};

TEST_F(QtWin, ThePluginMakesAnApplicationOnlyWhenThereIsNone)
{
    EXPECT_TRUE(QMfcApp::pluginInstance());
    QCoreApplication* made = QCoreApplication::instance();
    ASSERT_NE(made, nullptr);
    // False means that an application was there already; the pointer check below shows that it was
    // not replaced.
    EXPECT_FALSE(QMfcApp::pluginInstance());
    EXPECT_EQ(QCoreApplication::instance(), made);

    // Its thread's message-pumping waits run Qt's timers.
    int ticks = 0;
    QTimer timer;
    // The lambda holds a reference to ticks, which is declared before the timer and so outlives
    // it.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The event is never set, so the wait runs its full 200 ms. A 5 ms timer could fire about 40
    // times in that span; asking for 3 leaves room for a loaded machine.
    EXPECT_EQ(WaitWithMessagePump(never, 200), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(never);
    EXPECT_GE(ticks, 3);
    // Stopped before the application ends, because the timer object itself lives on to the end of
    // the test.
    timer.stop();

    QMfcApp::unplugInstance();
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    QMfcApp::unplugInstance();  // nothing left to end
}

TEST_F(QtWin, AWidgetAndItsNativeWindowKeepOneSize)
{
    ASSERT_TRUE(QMfcApp::pluginInstance());
    HWND host = CreateWindowExW(0, u"#32770", u"", WS_VISIBLE, 0, 0, 500, 400, nullptr, nullptr, nullptr, nullptr);
    {
        // The inner scope ends the widget while its host still exists, which the lookup after the
        // scope depends on.
        QWinWidget widget(host);
        ASSERT_NE(widget.nativeWindow(), nullptr);
        EXPECT_EQ(GetParent(widget.nativeWindow()), host);
        EXPECT_EQ(widget.parentWindow(), host);
        auto* child = new QWidget(&widget);
        child->setGeometry(0, 0, 220, 130);
        widget.show();
        RECT rect{};
        ASSERT_TRUE(GetWindowRect(widget.nativeWindow(), &rect));
        EXPECT_EQ(rect.right - rect.left, widget.width());
        EXPECT_EQ(rect.bottom - rect.top, widget.height());
        EXPECT_GE(widget.width(), 220);  // shown at its content's size
        EXPECT_TRUE(IsWindowVisible(widget.nativeWindow()));

        // The host sizes the native window: the widget follows.
        ASSERT_TRUE(SetWindowPos(widget.nativeWindow(), nullptr, 6, 6, 300, 250, SWP_NOZORDER));
        // Checked straight after the call with no event loop in between, so the new size must
        // reach the widget within SetWindowPos itself.
        EXPECT_EQ(widget.size(), QSize(300, 250));
        // The widget is resized: the native window follows.
        widget.resize(320, 260);
        ASSERT_TRUE(GetWindowRect(widget.nativeWindow(), &rect));
        EXPECT_EQ(rect.right - rect.left, 320);
        // Only the size follows the widget; the position given by the host stays at 6.
        EXPECT_EQ(rect.left, 6);
        widget.hide();
        EXPECT_FALSE(IsWindowVisible(widget.nativeWindow()));
        // Visibility runs both ways too: hiding the widget hid the native window, and showing the
        // native window brings the widget back.
        ShowWindow(widget.nativeWindow(), SW_SHOW);
        EXPECT_TRUE(widget.isVisible());
    }
    // The widget takes its native window with it.
    EXPECT_EQ(GetDlgItem(host, 0), nullptr);
    DestroyWindow(host);
}

TEST_F(QtWin, SettingsLiveInTheRegistryAndAreReadAfreshEachTime)
{
    ASSERT_TRUE(QMfcApp::pluginInstance());
    const QString path = QStringLiteral("HKEY_CURRENT_USER\\Software\\Lumexa\\FWUpdater\\Stravo J82");
    {
        auto settings = platform::qtwin::OpenRegistrySettings(path);
        ASSERT_NE(settings, nullptr);
        // The value does not exist yet, so the default of 7 comes back.
        EXPECT_EQ(settings->value(QStringLiteral("NotAsking"), 7).toInt(), 7);
        // The type in the registry follows from the type given here: the unsigned 2 must arrive as
        // REG_DWORD, the string below as REG_SZ.
        settings->setValue(QStringLiteral("NotAsking"), 2u);
        settings->setValue(QStringLiteral("Name"), QStringLiteral("J82"));
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Lumexa\\FWUpdater\\Stravo J82", 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    ASSERT_EQ(RegQueryValueExW(key, u"NotAsking", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, 2u);
    WCHAR text[16] = {};
    // The query replaces size with the bytes it delivered, 4 for the DWORD, so it must be set to
    // the new buffer's size before each call.
    size = sizeof text;
    ASSERT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::u16string(text), u"J82");
    // Another program changes the value: the next settings object sees it.
    const BYTE one[4] = {1, 0, 0, 0};
    // The four bytes are the DWORD 1 with its lowest byte first.
    RegSetValueExW(key, u"NotAsking", 0, REG_DWORD, one, 4);
    RegCloseKey(key);
    EXPECT_EQ(platform::qtwin::OpenRegistrySettings(path)->value(QStringLiteral("NotAsking")).toInt(), 1);
    // A path under HKEY_USERS yields no settings object at all, so callers must check for null.
    EXPECT_EQ(platform::qtwin::OpenRegistrySettings(QStringLiteral("HKEY_USERS\\X")), nullptr);
}

}  // namespace
