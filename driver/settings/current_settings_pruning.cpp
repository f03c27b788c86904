// The settings object's pruning of a settings document to what is current,
// and the removal of module nodes.
#include "driver/settings/current_node_path.h"
#include "driver/settings/pyr_scanner_settings_base.h"
#include "driver/settings/store_text.h"

// Cuts the working copy down in place. The choices go first, then the Limits elements that are
// left; a failure in between returns false with the document partly pruned, so the caller must not
// use it as a finished result.
bool CPYRScannerSettingsBase::PruneToCurrent(MSXML6StoreBSTR& workingCopy)
{
    if (!workingCopy.SetContext(u"/*") || !RemoveNonCurrentItems(workingCopy)) {
        LOG_ERROR_MSG(u"UpdateCurrent failed because RemoveNonCurrentItems failed");
        return false;
    }
    // Each deletion invalidates the position, so the search starts anew from the document until no
    // Limits element is found.
    while (workingCopy.SetContext(u"//Limits")) {
        if (!workingCopy.DeleteNode()) {
            LOG_ERROR_MSG(u"UpdateCurrent failed because cannot delete %s", GetCurrentNodePath(workingCopy).c_str());
            return false;
        }
    }
    return true;
}

// Works on the children of the current node, never on that node itself, and calls itself or
// PruneChoices for each child. The caller decides from what is left whether the child goes too.
bool CPYRScannerSettingsBase::RemoveNonCurrentItems(MSXML6StoreBSTR& store)
{
    SavedStorePosition position(store);
    // Every deletion starts the walk again from the first child.
    bool more = store.MoveToFirstChild();
    while (more) {
        std::u16string name;
        if (!ReadNodeName(store, name)) {
            LOG_ERROR_MSG(u"RemoveNonCurrentItems failed because GetCurrentNodeName(%s)",
                          GetCurrentNodePath(store).c_str());
            return false;
        }
        bool emptied = false;
        if (name == u"List" || name == u"Enum") {
            if (!PruneChoices(store)) return false;
            // A List or Enum without any choice goes even if it was empty from the start.
            emptied = !HasChildren(store);
        } else {
            // Remembers whether there was anything to prune: a leaf that never had children stays,
            // while a node emptied by the pruning goes.
            const bool hadChildren = HasChildren(store);
            if (!RemoveNonCurrentItems(store)) return false;
            emptied = hadChildren && !HasChildren(store);
        }
        if (!emptied) {
            more = store.MoveToNextSibling();
            continue;
        }
        if (!store.DeleteNode()) {
            LOG_ERROR_MSG(u"RemoveNonCurrentItems failed to delete %s", GetCurrentNodePath(store).c_str());
            return false;
        }
        more = store.MoveToFirstChild();
    }
    return true;
}

// A kept choice is pruned inside but stays even if nothing remains in it. With three values of
// which the second is current, the first is deleted, the second kept, the third deleted, and the
// restarted walk passes the second once more and ends.
bool CPYRScannerSettingsBase::PruneChoices(MSXML6StoreBSTR& store)
{
    SavedStorePosition position(store);
    bool more = store.MoveToFirstChild();
    while (more) {
        // Text and comment nodes carry no attributes and go as well.
        const bool keep = AttributeIs(store, u"IsCurrent", u"true") || AttributeIs(store, u"Usage", u"Setup") ||
                          AttributeIs(store, u"IsSet", u"true");
        if (keep) {
            if (!RemoveNonCurrentItems(store)) return false;
            more = store.MoveToNextSibling();
            continue;
        }
        if (!store.DeleteNode()) {
            LOG_ERROR_MSG(u"RemoveNonCurrentItems failed to delete %s", GetCurrentNodePath(store).c_str());
            return false;
        }
        more = store.MoveToFirstChild();
    }
    return true;
}

bool CPYRScannerSettingsBase::RemoveModuleNodes(MSXML6StoreBSTR& store)
{
    SavedStorePosition position(store);
    // The leading slash searches the whole document whatever the current node is. A deleted node
    // takes its subtree along, so nested module nodes need no round of their own.
    while (store.SetContext(u"/.//*[@ModuleID]")) {
        if (!store.DeleteNode()) return false;
    }
    return true;
}
