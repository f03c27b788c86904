#pragma once

// How the page manager makes a property-sheet page inside the Qt widget it
// placed in the host's page window: the page object by default. A factory
// put in its place may answer null or throw; the manager then makes no page.
#include <functional>

#include "ui/proppages/qh_scanner_qt_module_base.h"

class QHScannerQTModule;
class QWinWidget;

using HWPropPageFactory =
    std::function<QHScannerQTModule*(QWinWidget* host, void* hostContext, int pageIndex, HWPropPageNotify notify)>;

// The page object, a child of host.
QHScannerQTModule* MakeHWPropPage(QWinWidget* host, void* hostContext, int pageIndex, HWPropPageNotify notify);
