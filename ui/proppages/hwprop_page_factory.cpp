/*
 * Makes the manager's default page, a new QHScannerQTModule inside host, passing the caller's
 * values on unchanged.
 */
#include "ui/proppages/hwprop_page_factory.h"

#include "platform/qtwin/qwinwidget.h"
#include "ui/proppages/qh_scanner_qt_module.h"

QHScannerQTModule* MakeHWPropPage(QWinWidget* host, void* hostContext, int pageIndex, HWPropPageNotify notify)
{
    return new QHScannerQTModule(nullptr, host, hostContext, pageIndex, notify);
}
