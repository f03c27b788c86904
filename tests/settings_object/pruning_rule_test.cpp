// The pruning rule and the removal of module nodes on small documents.
#include "tests/settings_object/settings_fixture.h"

namespace settingstest {
namespace {

// The text of a document as the store writes it.
std::u16string Normalised(const std::u16string& xml)
{
    // Expected and actual text pass through the same parser and writer, so two spellings of one
    // document do not count as a difference.
    Document document(xml);
    EXPECT_TRUE(document.parsed) << std::string(xml.begin(), xml.end());
    return document.Xml();
}

// The root of each document must be R, because the pruning is started there.
struct PruneCase {
    const char* name;
    std::u16string before;
    std::u16string after;
};

using PruningRule = SettingsTest;

TEST_F(PruningRule, KeepsOnlyMarkedChoicesAndDropsWhatIsLeftEmpty)
{
    // In the first case neither a nor b has a mark, so both go. That empties List, which goes too,
    // and then W, which held nothing else. K lies outside any List or Enum and stays without a
    // mark.
    const PruneCase cases[] = {
        {"a list without marks goes with the element that held only it",
         u"<R><W><List><Item ID=\"a\"/><Item ID=\"b\"/></List></W><K>1</K></R>", u"<R><K>1</K></R>"},
        {"an element that holds something else stays", u"<R><W><List><Item/></List><X/></W></R>",
         u"<R><W><X/></W></R>"},
        {"the three marks, compared exactly",
         u"<R><List><I IsCurrent=\"true\"/><I IsCurrent=\"false\"/><I Usage=\"Setup\"/><I Usage=\"Poll\"/>"
         u"<I IsSet=\"true\"/><I IsSet=\"True\"/></List></R>",
         u"<R><List><I IsCurrent=\"true\"/><I Usage=\"Setup\"/><I IsSet=\"true\"/></List></R>"},
        {"a kept item stays when the rule empties it", u"<R><List><I IsSet=\"true\"><List><J/></List></I></List></R>",
         u"<R><List><I IsSet=\"true\"/></List></R>"},
        {"text and comments inside choices go, elsewhere they stay",
         u"<R><!--c--><Enum><!--x-->t<Value IsCurrent=\"true\">A</Value><Value>B</Value></Enum></R>",
         u"<R><!--c--><Enum><Value IsCurrent=\"true\">A</Value></Enum></R>"},
        {"choices below a kept item are pruned too",
         u"<R><List><I IsSet=\"true\"><E><Enum><Value>x</Value></Enum></E><F>1</F></I><I/></List></R>",
         u"<R><List><I IsSet=\"true\"><F>1</F></I></List></R>"},
        {"emptied ancestors go one after the other", u"<R><A><B><List/></B></A><C/></R>", u"<R><C/></R>"},
        {"the element the rule starts at stays", u"<R><List><I/></List></R>", u"<R/>"},
    };
    for (const PruneCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestSettings settings;
        Document document(c.before);
        // The rule works downwards from the current node, so the store must stand on R before the
        // call.
        ASSERT_TRUE(document.store.SetContext(u"/R"));
        EXPECT_TRUE(settings.RemoveNonCurrentItems(document.store));
        EXPECT_EQ(document.Xml(), Normalised(c.after));
        // The position is where it was.
        std::u16string name;
        ASSERT_TRUE(ReadNodeName(document.store, name));
        EXPECT_EQ(name, u"R");
    }
}

TEST_F(PruningRule, StopsWhenANodeNameCannotBeRead)
{
    // This store can read a fixed number of node names and then fails, which stops the pruning at
    // a known place.
    class NameFailingStore : public MSXML6StoreBSTR {
    public:
        bool GetCurrentNodeName(BSTR& out) override
        {
            if (left <= 0) return false;
            --left;
            return MSXML6StoreBSTR::GetCurrentNodeName(out);
        }
        // The three names are those of A, its List and B. The fourth call, for the List in B,
        // fails.
        int left = 3;
    };

    TestSettings settings;
    NameFailingStore store;
    ASSERT_TRUE(store.ParseXML(u"<R><A><List><I/></List></A><B><List><I/></List></B></R>"));
    ASSERT_TRUE(store.SetContext(u"/R"));
    // A and its list are read and go; B is read, its list is not.
    EXPECT_FALSE(settings.RemoveNonCurrentItems(store));
    EXPECT_TRUE(LoggedErrorStartingWith(u"RemoveNonCurrentItems failed because GetCurrentNodeName("));
    std::u16string xml;
    ASSERT_TRUE(ReadDocumentXml(store, xml));
    // The removal of A is not undone. A caller that needs all or nothing has to prune a working
    // copy and drop it on failure.
    EXPECT_EQ(xml, Normalised(u"<R><B><List><I/></List></B></R>"));
}

TEST_F(PruningRule, RemovesEveryModuleNodeAndKeepsThePosition)
{
    TestSettings settings;
    // B lies inside A and goes with it. The empty ModuleID of D shows that having the attribute is
    // enough, whatever its value.
    Document document(u"<R><A ModuleID=\"1\"><B ModuleID=\"2\"/></A><C><D ModuleID=\"\"/><E/></C></R>");
    // E has no ModuleID and neither has its parent C, so the position to return to still exists
    // after the removal.
    ASSERT_TRUE(document.store.SetContext(u"//E"));
    EXPECT_TRUE(settings.RemoveModuleNodes(document.store));
    // C loses D but stays, since it still holds E.
    EXPECT_EQ(document.Xml(), Normalised(u"<R><C><E/></C></R>"));
    std::u16string name;
    ASSERT_TRUE(ReadNodeName(document.store, name));
    EXPECT_EQ(name, u"E");
}

}  // namespace
}  // namespace settingstest
