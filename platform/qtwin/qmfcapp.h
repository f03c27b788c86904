#pragma once

// Qt inside a library loaded by a host that has no Qt application: the
// plug-in makes one when it needs it and ends it when it is done.
#include <QtCore/qnamespace.h>

class QMfcApp {
public:
    // Makes the process's QApplication when none exists; true when it made
    // it (the plug-in then owns it until unplugInstance). The calling thread
    // becomes the application's thread; on the application's thread, made
    // here or not, message-pumping waits run Qt's events from then on.
    static bool pluginInstance(Qt::HANDLE plugin = nullptr);
    // Ends the QApplication that pluginInstance made; nothing when it made
    // none.
    static void unplugInstance();
};
