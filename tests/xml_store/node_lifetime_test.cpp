// Positions stay valid across changes of the tree and new documents: what a
// context, a selection or a saved context points at lives as long as they
// do. These tests matter most under AddressSanitizer.
#include "tests/xml_store/store_test_support.h"

namespace {

using namespace xmltest;

// Checks that nodes taken out of the tree can still be read and moved from while a saved context
// refers to them. Each test saves a position, then deletes, replaces or reparses what it points
// at, or destroys the store, and restores it to look at the old content. XmlOf shows the store's
// current document even when the position is on a removed node. Every context obtained from
// SaveContext is given to FreeContext once, after its last restore.
constexpr const char16_t* kThreeBranches = u"<r><a><v>1</v></a><b><v>2</v></b><c><v>3</v></c></r>";

class NodeLifetime : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.ParseXML(kThreeBranches)); }
    // Leaves the store standing at path and hands the saved position to the caller, who must free
    // it. It uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns
    // a value.
    XmlStoreContext* SaveAt(const char16_t* path)
    {
        EXPECT_TRUE(store.SetContext(path)) << Utf8(path);
        return store.SaveContext();
    }

    MSXML6StoreSTL store;
};

TEST_F(NodeLifetime, ASavedContextOutlivesTheDeletionOfItsNode)
{
    XmlStoreContext* saved = SaveAt(u"/r/b/v");
    ASSERT_TRUE(store.SetContext(u"/r/b"));
    // Removes b together with its v, so the saved position now points into a detached subtree.
    ASSERT_TRUE(store.DeleteNode());
    store.RestoreContext(saved);
    EXPECT_EQ(TextOf(store), u"2");
    ASSERT_TRUE(store.SetText(u"changed"));
    // The link from v to b survives, but b no longer has a parent, so the second step fails
    // instead of reaching r.
    EXPECT_TRUE(store.MoveToParent());
    EXPECT_EQ(CurrentName(store), u"b");
    EXPECT_FALSE(store.MoveToParent()) << "the deleted subtree hangs nowhere";
    // The new text went into the detached nodes, so it does not show up in the document.
    EXPECT_EQ(XmlOf(store), u"<r><a><v>1</v></a><c><v>3</v></c></r>");
    store.FreeContext(saved);
}

TEST_F(NodeLifetime, ASelectionOutlivesTheDeletionOfItsNodes)
{
    ASSERT_TRUE(store.SetContext(u"//v"));
    ASSERT_TRUE(store.DeleteNode());  // the first v
    ASSERT_TRUE(store.SetContext(u"/r/b"));
    ASSERT_TRUE(store.DeleteNode());  // the second v goes with its parent
    // The selection went with the second SetContext; a saved one keeps it.
    ASSERT_TRUE(store.SetContext(u"//v"));
    // Only the v below c is left at this point, so the saved selection has one match and no next
    // one.
    XmlStoreContext* saved = store.SaveContext();
    ASSERT_TRUE(store.SetContext(u"/r"));
    ASSERT_TRUE(store.DeleteNode());
    store.RestoreContext(saved);
    EXPECT_EQ(TextOf(store), u"3");
    EXPECT_FALSE(store.MoveToNextMatch());
    store.FreeContext(saved);

    // Deleting one at a time, as the settings model does.
    ASSERT_TRUE(store.ParseXML(kThreeBranches));
    // Every round selects afresh in the tree the last deletion left. The order around && matters:
    // a failed SetContext keeps the position, which is then c, so a DeleteNode that ran anyway
    // would remove c as well.
    int deleted = 0;
    while (store.SetContext(u"//v") && store.DeleteNode()) ++deleted;
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(XmlOf(store), u"<r><a/><b/><c/></r>");
}

TEST_F(NodeLifetime, ReplacedAndRetextedNodesStayReadable)
{
    XmlStoreContext* inReplaced = SaveAt(u"/r/a/v");
    XmlStoreContext* oldText = SaveAt(u"/r/c/v/text()");
    MSXML6StoreSTL source;
    ASSERT_TRUE(source.ParseXML(u"<n>new</n>"));
    ASSERT_TRUE(source.SeekRootNode());
    ASSERT_TRUE(store.SetContext(u"/r/a"));
    ASSERT_TRUE(store.ReplaceWithStore(&source));
    ASSERT_TRUE(store.SetContext(u"/r/c"));
    // Setting the text of c replaces all its content, so v and the text node saved in oldText
    // leave the tree.
    ASSERT_TRUE(store.SetText(u"flat"));
    EXPECT_EQ(XmlOf(store), u"<r><n>new</n><b><v>2</v></b><c>flat</c></r>");

    store.RestoreContext(inReplaced);
    EXPECT_EQ(TextOf(store), u"1");
    store.RestoreContext(oldText);
    EXPECT_EQ(TextOf(store), u"3");
    EXPECT_EQ(CurrentName(store), u"#text");
    store.FreeContext(inReplaced);
    store.FreeContext(oldText);
}

TEST_F(NodeLifetime, ARemovedAttributeAndItsOldValueStayReadable)
{
    ASSERT_TRUE(store.ParseXML(u"<r><e a=\"old\" id=\"x\"/></r>"));
    XmlStoreContext* attribute = SaveAt(u"/r/e/@a");
    ASSERT_TRUE(store.MoveToFirstChild());  // the attribute's text
    XmlStoreContext* value = store.SaveContext();
    ASSERT_TRUE(store.SetContext(u"/r/e"));
    // The attribute stays and gets a new text node for its value. That is why the saved value
    // still reads old, while the saved attribute reads new further down.
    ASSERT_TRUE(store.SetAttribute(u"a", u"new"));
    store.RestoreContext(value);
    EXPECT_EQ(TextOf(store), u"old");
    ASSERT_TRUE(store.SetContext(u"/r/e"));
    ASSERT_TRUE(store.RemoveAttribute(u"a"));
    store.RestoreContext(attribute);
    EXPECT_EQ(TextOf(store), u"new");
    EXPECT_EQ(XmlOf(store), u"<r><e id=\"x\"/></r>");
    store.FreeContext(attribute);
    store.FreeContext(value);
}

TEST_F(NodeLifetime, ASavedContextKeepsAnEarlierDocumentAlive)
{
    XmlStoreContext* saved = SaveAt(u"//b/v");
    ASSERT_TRUE(store.ParseXML(u"<other/>"));
    // A failed load comes between the two parses to show that it does not disturb the saved
    // position either.
    EXPECT_FALSE(store.Load(u"C:\\missing.xml"));
    ASSERT_TRUE(store.ParseXML(u"<third><v>9</v></third>"));
    store.RestoreContext(saved);
    EXPECT_EQ(TextOf(store), u"2");
    // Relative paths run in the saved node's document, absolute ones in the
    // store's current document.
    ASSERT_TRUE(store.SetContext(u"../../c/v"));
    // From v two steps up lead to r, and c/v below it holds 3. All of this happens in the first
    // document, which the store has since replaced twice.
    EXPECT_EQ(TextOf(store), u"3");
    ASSERT_TRUE(store.SetContext(u"/third/v"));
    EXPECT_EQ(TextOf(store), u"9");
    store.FreeContext(saved);
}

TEST(NodeLifetimeAcrossStores, ASavedContextOutlivesItsStore)
{
    XmlStoreContext* saved = nullptr;
    {
        MSXML6StoreBSTR gone;
        ASSERT_TRUE(gone.ParseXML(u"<r><v>kept</v></r>"));
        ASSERT_TRUE(gone.SetContext(u"/r/v"));
        saved = gone.SaveContext();
    }
    MSXML6StoreBSTR reader;
    // The reader has parsed nothing itself; the saved context brings the nodes it needs with it.
    reader.RestoreContext(saved);
    EXPECT_EQ(TextOf(reader), u"kept");
    // A store other than the one that saved the context may free it.
    reader.FreeContext(saved);
}

}  // namespace
