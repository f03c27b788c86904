#pragma once

// The root operations of the XML store on the shared document state:
// document life, selection, navigation, copying between stores, deletion,
// saved positions and integer texts.
#include "support/xml/msxml6_root.h"

class MSXML6StoreBase : public virtual XmlStoreRoot, public virtual MSXML6Root {
    J82_LOG_CLIENT_OVERRIDES(u"MSXML6StoreBase")

public:
    MSXML6StoreBase();
    ~MSXML6StoreBase() override;

    bool Initialize() override;
    void Close() override;
    void Destroy() override;
    bool SeekRootNode() override;
    bool MoveToParent() override;
    bool MoveToFirstChild() override;
    bool MoveToNextSibling() override;
    bool MoveToNextMatch() override;
    int GetNodeNameLength() override;
    bool AppendStore(XmlStoreRoot* other) override;
    bool ReplaceWithStore(XmlStoreRoot* other) override;
    bool DeleteNode() override;
    XmlStoreContext* SaveContext() override;
    void FreeContext(XmlStoreContext* saved) override;
    void RestoreContext(XmlStoreContext* saved) override;
    bool SetTextInt(int value) override;
    int GetTextLength() override;
    int GetTextInt(int defaultValue) override;
    void ShowContext() override;

    // ".." moves to the parent; an absolute path, or any path without a
    // context node, is selected from the document element, a relative one
    // from the context node. The first node selected becomes context and
    // current; the rest wait for MoveToNextMatch. False (position unchanged)
    // when nothing is selected.
    bool SelectPath(const WCHAR* path) override;

private:
    bool MoveTo(const xmldom::XmlDocumentPtr& document, _xmlNode* node);
    // A deep copy of the other store's context node for this store's
    // context node; null when there is none.
    _xmlNode* CloneContextOf(XmlStoreRoot* other);
};
