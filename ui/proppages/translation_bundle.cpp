// Resource bundle 2 (Qt's and the driver page's translations): registered
// when the library is loaded and again whenever the translators are
// installed, unregistered whenever they are given up.
#include "ui/proppages/hwprop_page_manager.h"

int qInitResources_j82ui_bundle2();
int qCleanupResources_j82ui_bundle2();

namespace {

bool g_registered = true;  // rcc's own initialiser registers it at load

}  // namespace

void RegisterTranslationBundle()
{
    if (g_registered) return;
    qInitResources_j82ui_bundle2();
    g_registered = true;
}

void UnregisterTranslationBundle()
{
    if (!g_registered) return;
    qCleanupResources_j82ui_bundle2();
    g_registered = false;
}
