/*
 * Provides a QApplication where there is none and hooks Qt's event processing into the waits of
 * its thread. g_madeHere is set only for an application made here, so unplugInstance leaves
 * another owner's alone.
 */
#include "platform/qtwin/qmfcapp.h"

#include <QApplication>
#include <QThread>

#include "platform/windows/foreign_event_pump.h"

namespace {

QApplication* g_madeHere = nullptr;  // the host's user-interface thread only

// QApplication keeps referring to argc and argv, so both need static storage.
int g_argc = 1;
char g_programName[] = "j82-qt-plugin-host";
char* g_argv[] = {g_programName, nullptr};

void PumpQtEvents(void*)
{
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

bool QMfcApp::pluginInstance(Qt::HANDLE)
{
    // Qt's events run in the waits of the application's thread, whoever
    // made the application.
    QCoreApplication* existing = QCoreApplication::instance();
    if (existing != nullptr) {
        if (existing->thread() == QThread::currentThread()) {
            platform::windows::SetThreadForeignEventPump(PumpQtEvents, nullptr);
        }
        return false;
    }
    g_madeHere = new QApplication(g_argc, g_argv);
    platform::windows::SetThreadForeignEventPump(PumpQtEvents, nullptr);
    return true;
}

void QMfcApp::unplugInstance()
{
    if (g_madeHere == nullptr) return;
    // The pump goes before the application, so no wait during or after the deletion runs Qt's
    // events through it.
    platform::windows::SetThreadForeignEventPump(nullptr, nullptr);
    delete g_madeHere;
    g_madeHere = nullptr;
}
