// What the plug-in does when it is loaded into a process and unloaded: only
// five languages are used, and the translation bundle goes with the
// translators.
#include "ui/proppages/hwprop_page_manager.h"

namespace {

__attribute__((constructor)) void OnProcessAttach() { CHWPropPageManager::Instance().SetLanguageLetters("REFGS"); }

__attribute__((destructor)) void OnProcessDetach() { CHWPropPageManager::Instance().Detach(); }

}  // namespace
