// Selection, navigation, copying between stores, deletion and saved
// positions: the root operations.
#include "tests/xml_store/store_test_support.h"

namespace {

using namespace xmltest;

// Checks how a store's position moves through one small document: by path, by single steps to
// parent, child and sibling, and by walking a selection. SetUp gives every fixture test a freshly
// parsed store that has no context yet, so the first path or step decides where it starts.
// SetContext places the current node and also replaces the selection that MoveToNextMatch walks
// afterwards. Copying, deleting and saving then act on the position reached that way, and the
// tests read the outcome through Text, CurrentName and XmlOf.
constexpr const char16_t* kDocument = u"<Doc><A><x>1</x><x>2</x></A><B><x>3</x><y>4</y></B></Doc>";

class Navigation : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.ParseXML(kDocument)); }
    std::u16string Text() { return TextOf(store); }

    MSXML6StoreSTL store;
};

TEST_F(Navigation, RelativePathsStartAtTheContextOrTheDocumentElement)
{
    // No context: relative to the document element.
    ASSERT_TRUE(store.SetContext(u"B/x"));
    // B is a child of Doc, so B/x can match only if the path starts at the document element. From
    // the document node there would be no B child.
    EXPECT_EQ(Text(), u"3");
    // Relative to the context now.
    ASSERT_TRUE(store.SetContext(u"../y"));
    EXPECT_EQ(Text(), u"4");
    // Absolute: from the document whatever the context.
    ASSERT_TRUE(store.SetContext(u"/Doc/A/x"));
    // Two x elements match. The context becomes the first of them in document order, the one
    // holding 1.
    EXPECT_EQ(Text(), u"1");
    ASSERT_TRUE(store.SetContext(u"//y"));
    EXPECT_EQ(Text(), u"4");
}

TEST_F(Navigation, ASelectionOfNothingKeepsThePosition)
{
    ASSERT_TRUE(store.SetContext(u"/Doc/B/y"));
    EXPECT_FALSE(store.SetContext(u"nothing"));
    EXPECT_FALSE(store.SetContext(u"/Doc/Z"));
    // Both failed paths leave y current, so a caller can probe for an optional path without saving
    // its position first.
    EXPECT_EQ(Text(), u"4");
    EXPECT_EQ(CurrentName(store), u"y");
}

TEST_F(Navigation, FirstChildAndSiblingWithoutACurrentNodeSeekTheRootFirst)
{
    // One call makes two moves here: to Doc, because there is no current node, and then to its
    // first child A.
    EXPECT_TRUE(store.MoveToFirstChild());
    EXPECT_EQ(CurrentName(store), u"A");

    MSXML6StoreSTL fresh;
    ASSERT_TRUE(fresh.ParseXML(u"<!--note--><Doc><A/></Doc>"));
    // From no position this call succeeds and ends on Doc, although a comment stands before it in
    // the document.
    EXPECT_TRUE(fresh.MoveToNextSibling());
    EXPECT_EQ(CurrentName(fresh), u"Doc");
    EXPECT_TRUE(fresh.MoveToFirstChild());
    EXPECT_EQ(CurrentName(fresh), u"A");
    // A is empty and has no sibling, so both steps fail, and a failed step must not move the
    // position.
    EXPECT_FALSE(fresh.MoveToFirstChild());
    EXPECT_FALSE(fresh.MoveToNextSibling());
    EXPECT_EQ(CurrentName(fresh), u"A");
}

TEST_F(Navigation, NextMatchWalksTheSelectionToItsEnd)
{
    EXPECT_FALSE(store.MoveToNextMatch()) << "no selection yet";
    ASSERT_TRUE(store.SetContext(u"//x"));
    // SetContext already stands on the first match, so its text is taken before the loop. The loop
    // adds 2 and 3; starting with an empty string would lose the 1.
    std::u16string seen = Text();
    while (store.MoveToNextMatch()) seen += Text();
    EXPECT_EQ(seen, u"123");
    // The step past the last match returns false and stays on that match.
    EXPECT_EQ(Text(), u"3");

    // Navigation keeps the selection; a new selection replaces it.
    ASSERT_TRUE(store.SetContext(u"//x"));
    // This moves from the first x to A. The next match is still the second x, because the walk
    // keeps its own place in the selection and does not derive it from the current node.
    ASSERT_TRUE(store.MoveToParent());
    ASSERT_TRUE(store.MoveToNextMatch());
    EXPECT_EQ(Text(), u"2");
    // The third x was still to come in the old selection. The failed path keeps the position but
    // drops those matches, so the next step has nothing to walk.
    EXPECT_FALSE(store.SetContext(u"//none"));
    EXPECT_FALSE(store.MoveToNextMatch());
}

TEST_F(Navigation, NextMatchWithAContextButNoSelectionFails)
{
    MSXML6StoreSTL built;
    ASSERT_TRUE(built.Initialize());
    // AddElement makes the new element current without evaluating a path, so the store has a
    // position but no list of matches.
    ASSERT_TRUE(built.AddElement(u"Only"));
    EXPECT_FALSE(built.MoveToNextMatch());
    EXPECT_EQ(CurrentName(built), u"Only");
}

TEST_F(Navigation, ADocumentWithoutDocumentElementSelectsNothing)
{
    MSXML6StoreSTL empty;
    EXPECT_FALSE(empty.SeekRootNode()) << "no document at all";
    ASSERT_TRUE(empty.Initialize());
    // The paths cover the document node, a relative path, a descendant search and an absolute
    // path. Even the first fails, although Initialize has made a document, because there is no
    // document element.
    for (const char16_t* path : {u"/", u"x", u"//x", u"/Doc"}) EXPECT_FALSE(empty.SetContext(path)) << Utf8(path);
    EXPECT_FALSE(empty.SeekRootNode());
    EXPECT_FALSE(empty.MoveToFirstChild());
    EXPECT_EQ(empty.GetNodeNameLength(), 0);

    ASSERT_TRUE(store.SetContext(u"/Doc"));
    // Deleting Doc brings a filled store into the same state as the merely initialized one above.
    ASSERT_TRUE(store.DeleteNode());
    EXPECT_FALSE(store.SetContext(u"/"));
    EXPECT_FALSE(store.SetContext(u"A"));
}

TEST_F(Navigation, ParentIsTheDocumentAtTheTopAndNothingAboveIt)
{
    ASSERT_TRUE(store.SetContext(u"/Doc/A/x"));
    ASSERT_TRUE(store.MoveToParent());
    EXPECT_EQ(CurrentName(store), u"A");
    ASSERT_TRUE(store.SetContext(u".."));
    EXPECT_EQ(CurrentName(store), u"Doc");
    ASSERT_TRUE(store.MoveToParent());
    EXPECT_EQ(CurrentName(store), u"#document");
    EXPECT_EQ(store.GetNodeNameLength(), 9);
    // The document node has no parent, so the step and the equivalent path both fail and leave it
    // current.
    EXPECT_FALSE(store.MoveToParent());
    EXPECT_FALSE(store.SetContext(u".."));
    EXPECT_EQ(CurrentName(store), u"#document");
}

TEST_F(Navigation, AppendStoreCopiesTheOtherContextWithItsSubtree)
{
    MSXML6StoreSTL source;
    ASSERT_TRUE(source.ParseXML(u"<Src><Item ID=\"1\"><v>a</v><!--c--></Item></Src>"));
    ASSERT_TRUE(source.SetContext(u"/Src/Item"));
    // The context of the receiving store decides the place: the copy becomes the last child of A,
    // after the two x elements.
    ASSERT_TRUE(store.SetContext(u"/Doc/A"));
    ASSERT_TRUE(store.AppendStore(&source));
    // The position moves to the copy. The SetString call below depends on this, since it looks for
    // v relative to Item.
    EXPECT_EQ(CurrentName(store), u"Item");
    EXPECT_EQ(XmlOf(store),
              u"<Doc><A><x>1</x><x>2</x><Item ID=\"1\"><v>a</v><!--c--></Item></A><B><x>3</x><y>4</y></B></Doc>");
    // The copy is this store's own: changing it leaves the source alone.
    ASSERT_TRUE(store.SetString(u"v", u"changed"));
    EXPECT_EQ(XmlOf(source), u"<Src><Item ID=\"1\"><v>a</v><!--c--></Item></Src>");
}

// The calls that move or change something all return true, so a refused copy cannot be put down to
// one of them failing. What remains is that the object is not an XML store.
class NotAnXmlStore : public XmlStoreRoot {
public:
    bool Initialize() override { return true; }
    void Close() override {}
    void Destroy() override {}
    bool SeekRootNode() override { return true; }
    bool MoveToParent() override { return true; }
    bool MoveToFirstChild() override { return true; }
    bool MoveToNextSibling() override { return true; }
    bool MoveToNextMatch() override { return true; }
    int GetNodeNameLength() override { return 1; }
    bool AppendStore(XmlStoreRoot*) override { return true; }
    bool ReplaceWithStore(XmlStoreRoot*) override { return true; }
    bool DeleteNode() override { return true; }
    XmlStoreContext* SaveContext() override { return nullptr; }
    void FreeContext(XmlStoreContext*) override {}
    void RestoreContext(XmlStoreContext*) override {}
    bool SetTextInt(int) override { return true; }
    int GetTextLength() override { return 0; }
    int GetTextInt(int v) override { return v; }
    void ShowContext() override {}
};

TEST_F(Navigation, CopyingNeedsAnXmlStoreWithAContextOnBothSides)
{
    NotAnXmlStore foreign;
    MSXML6StoreSTL noContext;
    ASSERT_TRUE(noContext.ParseXML(u"<n/>"));
    MSXML6StoreBSTR otherKind;
    ASSERT_TRUE(otherKind.ParseXML(u"<k/>"));
    ASSERT_TRUE(otherKind.SetContext(u"/k"));

    // Must run before the SetContext below. The source is usable here, as the last append shows,
    // so the missing context on this side is the only reason to refuse.
    EXPECT_FALSE(store.AppendStore(&otherKind)) << "this store has no context";
    ASSERT_TRUE(store.SetContext(u"/Doc/A"));
    EXPECT_FALSE(store.AppendStore(&foreign));
    EXPECT_FALSE(store.ReplaceWithStore(&foreign));
    EXPECT_FALSE(store.AppendStore(nullptr));
    // The source is parsed but has no context. Its document element is not taken as a default.
    EXPECT_FALSE(store.AppendStore(&noContext));
    // Both concrete stores are XML stores.
    EXPECT_TRUE(store.AppendStore(&otherKind));
    EXPECT_EQ(CurrentName(store), u"k");
}

TEST_F(Navigation, ReplaceWithStorePutsTheCopyWhereTheContextStood)
{
    MSXML6StoreSTL source;
    ASSERT_TRUE(source.ParseXML(u"<New><z>9</z></New>"));
    // Parsing alone leaves no context, and a source without one is refused. This makes New the
    // node to copy.
    ASSERT_TRUE(source.SeekRootNode());
    ASSERT_TRUE(store.SetContext(u"/Doc/A"));
    ASSERT_TRUE(store.ReplaceWithStore(&source));
    EXPECT_EQ(CurrentName(store), u"New");
    EXPECT_EQ(XmlOf(store), u"<Doc><New><z>9</z></New><B><x>3</x><y>4</y></B></Doc>");

    // The document element itself can be replaced.
    ASSERT_TRUE(store.SetContext(u"/Doc"));
    // The source is only copied from, so the same New can be placed a second time.
    ASSERT_TRUE(store.ReplaceWithStore(&source));
    EXPECT_EQ(XmlOf(store), u"<New><z>9</z></New>");

    // Nothing replaces the document node, and a failed replace keeps the
    // position.
    ASSERT_TRUE(store.MoveToParent());
    // New is now the document element, so the step to its parent has reached the document node.
    EXPECT_FALSE(store.ReplaceWithStore(&source));
    EXPECT_EQ(CurrentName(store), u"#document");
}

TEST_F(Navigation, DeletingTheDocumentElementLeavesThePositionOnTheDocument)
{
    ASSERT_TRUE(store.SetContext(u"/Doc/B/x"));
    ASSERT_TRUE(store.DeleteNode());
    // After a deletion the parent of the deleted node is current, here B.
    EXPECT_EQ(CurrentName(store), u"B");
    EXPECT_EQ(XmlOf(store), u"<Doc><A><x>1</x><x>2</x></A><B><y>4</y></B></Doc>");

    ASSERT_TRUE(store.SetContext(u"/Doc"));
    ASSERT_TRUE(store.DeleteNode());
    EXPECT_EQ(CurrentName(store), u"#document");
    // This is the text XmlOf returns when GetXML fails: a document without a document element
    // yields no XML.
    EXPECT_EQ(XmlOf(store), u"<GetXML failed>");
    // The position is on the document node, which cannot be deleted.
    EXPECT_FALSE(store.DeleteNode());
    // The emptied document takes a new document element.
    ASSERT_TRUE(store.AddElement(u"Again"));
    EXPECT_EQ(XmlOf(store), u"<Again/>");
}

TEST_F(Navigation, ASavedContextBringsBackContextCurrentAndSelection)
{
    EXPECT_EQ(store.SaveContext(), nullptr) << "nothing to save without a context";
    ASSERT_TRUE(store.SetContext(u"//x"));
    XmlStoreContext* saved = store.SaveContext();
    ASSERT_NE(saved, nullptr);
    ASSERT_TRUE(store.SetContext(u"/Doc/B/y"));
    store.RestoreContext(saved);
    EXPECT_EQ(Text(), u"1");
    // This proves that the selection came back too. The selection made for /Doc/B/y has a single
    // match, so the step would fail if that one were still in place.
    ASSERT_TRUE(store.MoveToNextMatch());
    EXPECT_EQ(Text(), u"2");
    // The saved object stays the caller's; restoring again is fine.
    store.RestoreContext(saved);
    // The step to the second x did not alter the saved object, so it leads to the first x again.
    EXPECT_EQ(Text(), u"1");
    // Restoring null is ignored and keeps the current position.
    store.RestoreContext(nullptr);
    EXPECT_EQ(Text(), u"1");
    store.FreeContext(saved);
    store.FreeContext(nullptr);
}

TEST_F(Navigation, IntegerTextsOfTheContextNode)
{
    struct Row {
        const char16_t* text;
        int expected;
    };
    // Leading space is skipped and reading stops at the first character that is not a digit, so
    // the first row gives 42. Text without a number gives 0, not the -1 passed as the default.
    for (const Row& row : {Row{u" 42abc", 42}, Row{u"abc", 0}, Row{u"-5", -5}, Row{u"", 0}}) {
        ASSERT_TRUE(store.SetContext(u"/Doc/A/x"));
        ASSERT_TRUE(store.SetString(u"x", row.text));
        EXPECT_EQ(store.GetTextInt(-1), row.expected) << Utf8(row.text);
    }
    // The smallest 32-bit int, written as a subtraction because the literal 2147483648 does not
    // fit an int.
    ASSERT_TRUE(store.SetTextInt(-2147483647 - 1));
    EXPECT_EQ(Text(), u"-2147483648");
    // Ten digits and the minus sign; no terminator is counted.
    EXPECT_EQ(store.GetTextLength(), 11);

    MSXML6StoreSTL noContext;
    // The default comes back only when there is no context node to read.
    EXPECT_EQ(noContext.GetTextInt(-1), -1);
    EXPECT_EQ(noContext.GetTextLength(), 0);
    EXPECT_FALSE(noContext.SetTextInt(1));
}

TEST(StoreLifetime, AStoreMadeWithNewIsDestroyedThroughItsRoot)
{
    XmlStoreRoot* heap = new MSXML6StoreBSTR();
    auto* typed = dynamic_cast<MSXML6StoreBSTR*>(heap);
    ASSERT_NE(typed, nullptr);
    ASSERT_TRUE(typed->ParseXML(u"<a><b/></a>"));
    ASSERT_TRUE(heap->SeekRootNode());
    XmlStoreContext* saved = heap->SaveContext();
    // Freed while the store that frees it still exists, hence before Destroy.
    heap->FreeContext(saved);
    // Destroy takes the place of delete for this object. Neither heap nor typed may be used after
    // it.
    heap->Destroy();
}

}  // namespace
