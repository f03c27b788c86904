/*
 * Checks the logging methods that macros add to a class, from the level test at the call site
 * through to the entry a recording back end receives. Sample and its derived class carry the
 * macros, and the tests install a recording log, call the macros or methods, then read back
 * entries, debugger text or dump files. Category levels are shared by the process and outlive a
 * single test, so a guard object resets them. Tests that look at file names pin the wall clock
 * first, because a time prefix is part of each name.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/logging/log_client.h"
#include "tests/common/recording_log.h"

namespace {

// The macro's string becomes the category of ordinary entries; data entries go to the same name
// with ".Data" appended.
class Sample {
    J82_LOG_CLIENT_METHODS(u"Sample Feature")
public:
    virtual ~Sample() = default;
};

class DerivedSample : public Sample {
    J82_LOG_CLIENT_OVERRIDES(u"Derived Feature")
};

// Raises the two category levels for one scope. The level words live in a process-wide map, so
// without the reset in the destructor a raised level would leak into later tests.
struct ClientLevels {
    ClientLevels(DWORD feature, DWORD data)
    {
        j82test::RecordingLog::SetLevel(u"Sample Feature", feature);
        j82test::RecordingLog::SetLevel(u"Sample Feature.Data", data);
    }
    ~ClientLevels()
    {
        j82test::RecordingLog::SetLevel(u"Sample Feature", 0);
        j82test::RecordingLog::SetLevel(u"Sample Feature.Data", 0);
    }
};

// The client names this folder in Windows form in its log texts, while std::filesystem needs the
// path on the host.
std::filesystem::path DataFolder()
{
    return std::filesystem::path(platform::HostPathOf(u"C:\\ProgramData\\Lumexa\\Diagnostics\\LOGDATA"));
}

std::string ReadFile(const std::filesystem::path& p)
{
    // Binary mode keeps carriage returns as they were written, which the line-ending check on the
    // XML dump relies on.
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(LogClient, WithoutBackEndNothingIsSentAndLevelsReadZero)
{
    // Both levels are raised, so the zero flags below can only come from the absent back end.
    ClientLevels levels(7, 7);
    Sample s;
    EXPECT_EQ(s.GetLogObject(), nullptr);
    EXPECT_EQ(s._getFeatureFlag(), 0u);
    EXPECT_EQ(s._getDataFlag(), 0u);
    EXPECT_EQ(s.GetFeatureName(), u"");
}

TEST(LogClient, FeatureAndDataLevelsDecideAtTheCallSite)
{
    j82test::InstalledRecordingLog log;
    // Levels act as bit masks here: 4 admits the info call but not the error call, and 0 on the
    // data category stops the data call. One entry of three remains.
    ClientLevels levels(4, 0);
    Sample s;
    LOG_INFO_OF(&s, u"commentary %d", 1);
    LOG_DATA_INFO_OF(&s, u"data %d", 2);
    LOG_ERROR_OF(&s, u"error %d", 3);
    ASSERT_EQ(log->Entries().size(), 1u);
    const auto e = log->Entries()[0];
    EXPECT_EQ(e.level, LOG_INFO);
    EXPECT_EQ(e.category, u"Sample Feature");
    EXPECT_EQ(e.text, u"commentary 1");
    EXPECT_EQ(e.processId, GetCurrentProcessId());
    EXPECT_EQ(e.threadId, GetCurrentThreadId());
    EXPECT_EQ(s.GetDataFeatureName(), u"Sample Feature.Data");
}

TEST(LogClient, TheSixMethodsSendFormattedTextAtTheirLevelsAndCategories)
{
    j82test::InstalledRecordingLog log;
    Sample s;
    // No level is raised in this test, yet six entries are expected: the methods send whatever
    // they are given, and filtering belongs to the macros.
    s._LogFmtError(u"e%d", 1);
    s._LogFmtWarn(u"w%d", 2);
    s._LogFmtInfo(u"i%d", 3);
    s._LogDataFmtError(u"value = %d", 42);
    s._LogDataFmtWarn(u"dw");
    s._LogDataFmtInfo(u"di");
    const auto entries = log->Entries();
    ASSERT_EQ(entries.size(), 6u);
    const std::pair<LogEntryClass, std::u16string> want[] = {
        {LOG_ERROR, u"Sample Feature"},      {LOG_WARNING, u"Sample Feature"},      {LOG_INFO, u"Sample Feature"},
        {LOG_ERROR, u"Sample Feature.Data"}, {LOG_WARNING, u"Sample Feature.Data"}, {LOG_INFO, u"Sample Feature.Data"}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(entries[i].level, want[i].first) << i;
        EXPECT_EQ(entries[i].category, want[i].second) << i;
    }
    EXPECT_EQ(entries[3].text, u"value = 42");
}

TEST(LogClient, DerivedClassLogsUnderItsOwnName)
{
    j82test::InstalledRecordingLog log;
    DerivedSample d;
    // Calling through the base pointer shows that the category is looked up virtually and follows
    // the object's real class.
    Sample* asBase = &d;
    asBase->_LogFmtError(u"x");
    ASSERT_EQ(log->Entries().size(), 1u);
    EXPECT_EQ(log->Entries()[0].category, u"Derived Feature");
}

TEST(LogClient, AThrowingBackEndIsReportedToTheDebuggerOnly)
{
    j82test::InstalledRecordingLog log;
    log->throwOnEmit = true;
    Sample s;
    // The result is dropped on purpose, so that text left by earlier calls does not mix with the
    // six messages compared below.
    platform::TakeDebugOutput();
    s._LogFmtError(u"a");
    s._LogFmtWarn(u"a");
    s._LogFmtInfo(u"a");
    s._LogDataFmtError(u"a");
    s._LogDataFmtWarn(u"a");
    s._LogDataFmtInfo(u"a");
    EXPECT_EQ(platform::TakeDebugOutput(),
              u"Unhandled exception in _LogFmtError\nUnhandled exception in _LogFmtWarn\n"
              u"Unhandled exception in _LogFmtInfo\nUnhandled exception in _LogDataFmtError\n"
              u"Unhandled exception in _LogDataFmtWarn\nUnhandled exception in _LogDataFmtInfo\n");
}

TEST(LogClient, SetLogObject2SwitchesHolderAndTakesANewFilePrefix)
{
    using namespace std::chrono;
    j82test::InstalledRecordingLog mine;
    CLogInterfacePtr otherHolder;
    // The raw pointer is kept beside the holder so the test can read this back end's entries after
    // the switch.
    auto* other = new j82test::RecordingLog();
    otherHolder.Exchange(other);
    std::filesystem::create_directories(DataFolder());

    Sample s;
    platform::SetWallClockOverride(system_clock::time_point(seconds(1621933447)));
    s._LogFmtError(u"first");
    s._LogDataFileXML(u"One", u"<a/>", LOG_ERROR);
    // After this call, entries go to the other holder, while the sample keeps its file counter.
    s.SetLogObject2(&otherHolder);
    // The clock moves one hour after the switch but before the next log call. The second file is
    // expected at 10.04.07, so the new prefix is taken at that next call and not inside
    // SetLogObject2.
    platform::SetWallClockOverride(system_clock::time_point(seconds(1621933447 + 3600)));
    s._LogFmtError(u"second");
    s._LogDataFileXML(u"Two", u"<b/>", LOG_ERROR);
    platform::SetWallClockOverride(std::nullopt);

    EXPECT_EQ(mine->Texts(u"Sample Feature"), std::vector<std::u16string>{u"first"});
    EXPECT_EQ(other->Texts(u"Sample Feature"), std::vector<std::u16string>{u"second"});
    EXPECT_TRUE(std::filesystem::exists(DataFolder() / "2021-05-25 09.04.07-0000-Sample Feature-One.xml"));
    // The counter goes on; the prefix carries the time of the new binding.
    EXPECT_TRUE(std::filesystem::exists(DataFolder() / "2021-05-25 10.04.07-0001-Sample Feature-Two.xml"));
}

TEST(LogClient, DataFilesAreNumberedAndEmptyContentWritesNone)
{
    using namespace std::chrono;
    j82test::InstalledRecordingLog log;
    ClientLevels levels(4, 0);
    std::filesystem::create_directories(DataFolder());
    platform::SetWallClockOverride(system_clock::time_point(seconds(1621933447)));
    Sample s;
    ASSERT_NE(s.GetLogObject(), nullptr);  // as every call site does first
    s._LogDataFileXML(u"Current", u"<x>\n</x>", LOG_INFO);
    // Empty content uses up no number, so the next dump is 0001 and not 0002.
    s._LogDataFile(u"Empty", u"", LOG_WARNING);
    s._LogDataFile(u"Next", u"text", LOG_ERROR);
    // An entry class outside the three named ones still gets its file, 0002, but no entry in the
    // data category.
    s._LogDataFile(u"Silent", u"text", static_cast<LogEntryClass>(3));
    platform::SetWallClockOverride(std::nullopt);

    const std::string prefix = "2021-05-25 09.04.07-";
    // The single line feed passed in comes out as CR LF in the file.
    EXPECT_EQ(ReadFile(DataFolder() / (prefix + "0000-Sample Feature-Current.xml")), "<x>\r\n</x>");
    EXPECT_TRUE(std::filesystem::exists(DataFolder() / (prefix + "0001-Sample Feature-Next.txt")));
    EXPECT_TRUE(std::filesystem::exists(DataFolder() / (prefix + "0002-Sample Feature-Silent.txt")));
    // Current, Next and Silent make three. The count holds only if the folder starts without files
    // from other tests.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(DataFolder()), std::filesystem::directory_iterator()),
              3);

    const std::u16string folder = u"C:\\ProgramData\\Lumexa\\Diagnostics\\LOGDATA\\";
    const auto data = log->Texts(u"Sample Feature.Data");
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data[0], u"LARGE FILE " + folder + platform::Utf8ToUtf16(prefix) + u"0000-Sample Feature-Current.xml");
    // The empty dump is still announced, but with no path after the label because no file exists.
    EXPECT_EQ(data[1], u"LARGE FILE ");
    EXPECT_EQ(data[2], u"LARGE FILE " + folder + platform::Utf8ToUtf16(prefix) + u"0001-Sample Feature-Next.txt");
    EXPECT_EQ(log->Texts(u"Sample Feature"), std::vector<std::u16string>{u"<NULLSTRING>"});
}

TEST(LogClient, DataFilesNeverFollowLinksNorOverwriteAnotherDump)
{
    using namespace std::chrono;
    j82test::InstalledRecordingLog log;
    std::filesystem::create_directories(DataFolder());
    const auto victim = std::filesystem::path(platform::SystemRoot()) / "victim.txt";
    {
        std::ofstream(victim) << "keep";
    }
    platform::SetWallClockOverride(system_clock::time_point(seconds(1621933447)));
    // The expected names include counter 0000, so they match the first dump of a new object at the
    // pinned time.
    const std::string prefix = "2021-05-25 09.04.07-0000-Sample Feature-";
    // The link sits exactly where the first dump would go; a writer that followed it would change
    // the victim's content.
    std::filesystem::create_symlink(victim, DataFolder() / (prefix + "Linked.txt"));
    {
        std::ofstream(DataFolder() / (prefix + "Other.txt")) << "another dump";
    }

    Sample first;
    ASSERT_NE(first.GetLogObject(), nullptr);
    first._LogDataFile(u"Linked", u"new text", LOG_INFO);
    // A new object starts its counter at 0000 again and so collides with the existing Other file.
    // Reusing the first object would move on to a later number and miss the collision.
    Sample second;
    ASSERT_NE(second.GetLogObject(), nullptr);
    second._LogDataFile(u"Other", u"new text", LOG_INFO);
    platform::SetWallClockOverride(std::nullopt);

    EXPECT_EQ(ReadFile(victim), "keep");
    EXPECT_EQ(ReadFile(DataFolder() / (prefix + "Other.txt")), "another dump");
}

TEST(LogClient, TwoThreadsInitialisingOneObjectAgree)
{
    j82test::InstalledRecordingLog log;
    ClientLevels levels(1, 0);
    for (int round = 0; round < 20; ++round) {
        // A new object in each round makes both threads race through its first-use initialisation
        // again; one shared object would test that only once.
        Sample s;
        std::thread a([&] { LOG_ERROR_OF(&s, u"a"); });
        std::thread b([&] { LOG_ERROR_OF(&s, u"b"); });
        a.join();
        b.join();
        EXPECT_EQ(s.GetFeatureName(), u"Sample Feature");
    }
    // Two threads over 20 rounds give 40 entries, so neither thread may lose its message while the
    // other is initialising.
    EXPECT_EQ(log->Entries().size(), 40u);
}

}  // namespace
