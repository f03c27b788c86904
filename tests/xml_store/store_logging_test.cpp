// What the stores log, under which name and when.
#include <chrono>
#include <future>

#include "tests/xml_store/store_test_support.h"

namespace {

using namespace xmltest;

// Checks what the stores log: at which level, under which feature name and with what text. A test
// first puts a recording back end in place, in most cases through StoreLog, which also sets the
// levels, and then works a store and reads the entries back. The level map outlives a test, so the
// test that sets a level by hand also puts it back to 0. The last two tests cover the names of the
// class hierarchy and the use of stores from two threads.
template <class Store>
class StoreLogging : public ::testing::Test {
};

TYPED_TEST_SUITE(StoreLogging, StoreTypes);

TYPED_TEST(StoreLogging, AParseErrorIsLoggedOnlyWhenTheErrorBitIsSet)
{
    struct Row {
        DWORD level;
        bool logged;
    };
    // Levels are tested as bits, not as a threshold: warning and info together still do not let an
    // error through.
    for (const Row& row : {Row{0, false}, Row{LOG_WARNING, false}, Row{LOG_INFO, false},
                           Row{LOG_WARNING | LOG_INFO, false}, Row{LOG_ERROR, true}, Row{7, true}}) {
        StoreLog log(row.level);
        TypeParam store;
        EXPECT_FALSE(store.ParseXML(u"<Root>\n<Open>\n</Root>"));
        std::vector<j82test::LogEntry> errors;
        // Counts errors only, so entries of other levels cannot upset the expected number.
        for (const auto& e : log->Entries()) {
            if (e.level == LOG_ERROR) errors.push_back(e);
        }
        if (!row.logged) {
            EXPECT_TRUE(errors.empty()) << "level " << row.level;
            continue;
        }
        ASSERT_EQ(errors.size(), 1u) << "level " << row.level;
        EXPECT_EQ(errors[0].category, FeatureNameOf<TypeParam>());
        EXPECT_EQ(errors[0].text.rfind(u"Parse error in line 3: ", 0), 0u) << Utf8(errors[0].text);
        EXPECT_EQ(errors[0].text.back(), u'\n');
        EXPECT_FALSE(errors[0].timestamp.empty());
    }
}

TYPED_TEST(StoreLogging, NothingIsLoggedWithoutABackEnd)
{
    // The level would let errors through, so the silence must come from the missing back end.
    j82test::RecordingLog::SetLevel(FeatureNameOf<TypeParam>(), 7);
    TypeParam store;
    // Catches anything that would go to the error stream instead, for the bad document as well as
    // for the bad path.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.ParseXML(u"<a>"));
    EXPECT_FALSE(store.SetContext(u"]["));
    store.ShowContext();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    j82test::RecordingLog::SetLevel(FeatureNameOf<TypeParam>(), 0);
}

TYPED_TEST(StoreLogging, ShowContextLogsTheContextInsteadOfAskingAnyone)
{
    StoreLog log(LOG_INFO);
    TypeParam store;
    ASSERT_TRUE(store.ParseXML(u"<r><e a=\"1\">t</e></r>"));
    // Runs to its end on its own: nothing waits for a person.
    auto shown = std::async(std::launch::async, [&] {
        store.ShowContext();
        EXPECT_TRUE(store.SetContext(u"/r/e"));
        store.ShowContext();
    });
    // Once the future is ready both calls have ended, so the log can be read without a race.
    ASSERT_EQ(shown.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto texts = log->Texts(FeatureNameOf<TypeParam>());
    ASSERT_EQ(texts.size(), 2u);
    // Parsing sets no context, so the first call has only the null case to report. The second
    // shows the element chosen by SetContext.
    EXPECT_EQ(texts[0], u"Document from Context\nContext is Null.\n");
    EXPECT_EQ(texts[1], u"Document from Context\n<e a=\"1\">t</e>\n");
}

TEST(StoreLoggingNames, EveryLoggingClassOfTheStoreHasItsOwnName)
{
    j82test::InstalledRecordingLog log;
    MSXML6StoreSTL stl;
    MSXML6StoreBSTR bstr;
    ASSERT_NE(stl.GetLogObject(), nullptr);
    EXPECT_EQ(stl.GetFeatureName(), u"MSXML6StoreSTL");
    EXPECT_EQ(stl.GetDataFeatureName(), u"MSXML6StoreSTL.Data");
    // The call through a base reference is virtual and gives the concrete name. The qualified
    // calls below switch virtual dispatch off and reach the version of the class they name.
    EXPECT_EQ(static_cast<MSXML6StoreBase&>(stl).GetFeatureName(), u"MSXML6StoreSTL");
    ASSERT_NE(bstr.GetLogObject(), nullptr);
    EXPECT_EQ(bstr.GetFeatureName(), u"MSXML6StoreBSTR");
    // Each class declares the methods with its own name; the store object
    // logs under the most derived one.
    EXPECT_EQ(stl.MSXML6Root::GetLogObject(), log.operator->());
    EXPECT_EQ(stl.MSXML6Root::GetFeatureName(), u"MSXML6Root");
    EXPECT_EQ(stl.MSXML6StoreBase::GetLogObject(), log.operator->());
    EXPECT_EQ(stl.MSXML6StoreBase::GetFeatureName(), u"MSXML6StoreBase");
    EXPECT_EQ(stl.MSXML6StoreTmpl::GetLogObject(), log.operator->());
    EXPECT_EQ(stl.MSXML6StoreTmpl::GetFeatureName(), u"MSXML6StoreTmpl");
}

TEST(StoreLoggingThreads, StoresOfTwoThreadsKeepTheirMessagesApart)
{
    StoreLog log(LOG_ERROR);
    testing::internal::CaptureStderr();
    auto work = [](const char16_t* bad) {
        for (int i = 0; i < 50; ++i) {
            MSXML6StoreSTL store;
            EXPECT_TRUE(store.ParseXML(u"<a><b>1</b></a>"));
            EXPECT_FALSE(store.SetContext(bad));
            EXPECT_TRUE(store.SetContext(u"/a/b"));
            // The failed path leaves the store usable: the next path finds b, whose text is 1.
            EXPECT_EQ(store.GetTextInt(0), 1);
        }
    };
    std::thread one(work, u"//b[");
    std::thread two(work, u"(((");
    one.join();
    two.join();
    // Checked after both joins, so it covers everything the two threads did.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    size_t ones = 0;
    size_t twos = 0;
    // The message for a bad path starts with that path, so the prefix tells which thread it
    // belongs to. Text mixed from both threads would miss its prefix and lower a count.
    for (const auto& e : log->Entries()) {
        if (e.text.rfind(u"//b[: ", 0) == 0) ++ones;
        if (e.text.rfind(u"(((: ", 0) == 0) ++twos;
    }
    // One failure for each of the 50 rounds. The lower bound leaves room for a failure that logs
    // more than one entry.
    EXPECT_GE(ones, 50u);
    EXPECT_GE(twos, 50u);
}

}  // namespace
