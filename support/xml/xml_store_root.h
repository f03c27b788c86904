#pragma once

// The root interface of the XML store: document life, navigation and the
// node-level operations that do not hand text back. Implemented by
// MSXML6StoreBase (msxml6_store_base.h); see xml_store.h for how the store
// behaves.
struct XmlStoreContext;

class XmlStoreRoot {
public:
    virtual ~XmlStoreRoot() = default;

    // A fresh empty document with no position (an existing one is closed).
    virtual bool Initialize() = 0;
    // Releases the document, the position, the selection and the schemas.
    virtual void Close() = 0;
    // Deletes the store through its virtual destructor. Only for a store
    // made with new; a store on the stack must never call it.
    virtual void Destroy() = 0;
    // Context and current := the first child of the document node.
    virtual bool SeekRootNode() = 0;
    virtual bool MoveToParent() = 0;
    virtual bool MoveToFirstChild() = 0;
    virtual bool MoveToNextSibling() = 0;
    // The next node of the last selection.
    virtual bool MoveToNextMatch() = 0;
    virtual int GetNodeNameLength() = 0;
    // Appends a deep copy of the other store's context node to this store's
    // context node.
    virtual bool AppendStore(XmlStoreRoot* other) = 0;
    // Replaces this store's context node by a deep copy of the other's.
    virtual bool ReplaceWithStore(XmlStoreRoot* other) = 0;
    // Removes the context node; the position moves to its parent.
    virtual bool DeleteNode() = 0;
    // The position, for RestoreContext; null without a context node. The
    // caller frees it with FreeContext.
    virtual XmlStoreContext* SaveContext() = 0;
    virtual void FreeContext(XmlStoreContext* saved) = 0;
    virtual void RestoreContext(XmlStoreContext* saved) = 0;
    virtual bool SetTextInt(int value) = 0;
    virtual int GetTextLength() = 0;
    virtual int GetTextInt(int defaultValue) = 0;
    // Logs the XML of the context node.
    virtual void ShowContext() = 0;

protected:
    XmlStoreRoot() = default;
    XmlStoreRoot(const XmlStoreRoot&) = delete;
    XmlStoreRoot& operator=(const XmlStoreRoot&) = delete;
};
