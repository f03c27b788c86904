#include "platform/qtwin/qmfcapp.h"

#include <QApplication>

#include "platform/windows/foreign_event_pump.h"

namespace {

QApplication* g_madeHere = nullptr;  // the host's user-interface thread only

int g_argc = 1;
char g_programName[] = "j82-qt-plugin-host";
char* g_argv[] = {g_programName, nullptr};

void PumpQtEvents(void*) { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }

}  // namespace

bool QMfcApp::pluginInstance(Qt::HANDLE)
{
    if (QCoreApplication::instance() != nullptr) return false;
    g_madeHere = new QApplication(g_argc, g_argv);
    platform::windows::SetThreadForeignEventPump(PumpQtEvents, nullptr);
    return true;
}

void QMfcApp::unplugInstance()
{
    if (g_madeHere == nullptr) return;
    platform::windows::SetThreadForeignEventPump(nullptr, nullptr);
    delete g_madeHere;
    g_madeHere = nullptr;
}
