/*
 * Checks the lines that a function trace writes on entry, for inputs and outputs, and on exit.
 * Traced supplies traced methods, Levels sets the levels of the "Traced" and "Traced.Data"
 * categories, and a recording log captures the text for comparison. Two tests build CFuncTrace
 * directly to examine output parameters. Outputs and results are registered by address and read
 * when the trace ends, so those variables must outlive it.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "support/logging/func_trace.h"
#include "support/logging/log_client.h"
#include "tests/common/recording_log.h"

namespace {

class Traced {
    J82_LOG_CLIENT_METHODS(u"Traced")
public:
    virtual ~Traced() = default;

    HRESULT Method(LONG lPID, LONG* lpStatus)
    {
        HRESULT hr = S_OK;
        FUNC_TRACE(u"Traced::Method");
        // A literal 0 is logged in place of the pointer, so the expected text does not depend on
        // an address.
        FUNC_TRACE_INPUT(SetReturnHRESULT, &hr, u"LONG lPID = 0x%08X, LONG* lpStatus = 0x%08X", lPID, 0u);
        // Registered before the assignment below, yet the log shows 0x55, because the value is
        // read through the pointer at the end.
        FUNC_TRACE_OUTPUTS(u"*lpStatus = 0x%08X", lpStatus, FTP_DWORD);
        *lpStatus = 0x55;
        FUNC_TRACE_END();
        return hr;
    }

    void Throws()
    {
        int result = 7;
        FUNC_TRACE(u"Traced::Throws");
        FUNC_TRACE_INPUT(SetReturnInt, &result, u"none");
        // Leaves before any FUNC_TRACE_END, so the exit line has to come from unwinding.
        throw std::runtime_error("out");
    }

    bool Boolean()
    {
        bool ok = false;
        FUNC_TRACE(u"Traced::Boolean");
        if (funcTrace_ != nullptr) funcTrace_->SetReturnBool(&ok);
        FUNC_TRACE_END();
        return ok;
    }
};

// Sets both levels for one scope. The destructor puts them back to 0, not to their earlier values,
// so these scopes must not be nested.
struct Levels {
    Levels(DWORD feature, DWORD data)
    {
        j82test::RecordingLog::SetLevel(u"Traced", feature);
        j82test::RecordingLog::SetLevel(u"Traced.Data", data);
    }
    ~Levels()
    {
        j82test::RecordingLog::SetLevel(u"Traced", 0);
        j82test::RecordingLog::SetLevel(u"Traced.Data", 0);
    }
};

std::vector<std::u16string> AllTexts(const j82test::RecordingLog& log)
{
    std::vector<std::u16string> out;
    for (const auto& e : log.Entries()) out.push_back(e.text);
    return out;
}

TEST(FuncTrace, LevelsDecideWhichLinesAreWritten)
{
    // Level 4 turns lines on and 3 does not. The data level alone still gives an exit line, with
    // the result; with both on there is one exit line, not two.
    struct Row {
        DWORD feature;
        DWORD data;
        std::vector<std::u16string> lines;
    } rows[] = {
        {0, 0, {}},
        {4, 0, {u"Traced::Method Entered.", u"Traced::Method Exited."}},
        {0,
         4,
         {u"Traced::Method: LONG lPID = 0x0000002A, LONG* lpStatus = 0x00000000",
          u"Traced::Method: *lpStatus = 0x00000055", u"Traced::Method Exited: (0x00000000)"}},
        {7,
         7,
         {u"Traced::Method Entered.", u"Traced::Method: LONG lPID = 0x0000002A, LONG* lpStatus = 0x00000000",
          u"Traced::Method: *lpStatus = 0x00000055", u"Traced::Method Exited: (0x00000000)"}},
        {3, 3, {}},
    };
    for (const auto& row : rows) {
        // A new log for each row keeps earlier lines out of the comparison.
        j82test::InstalledRecordingLog log;
        Levels levels(row.feature, row.data);
        Traced t;
        LONG status = 0;
        t.Method(42, &status);
        EXPECT_EQ(AllTexts(*log), row.lines) << row.feature << "/" << row.data;
        for (const auto& e : log->Entries()) EXPECT_EQ(e.level, LOG_INFO);
    }
}

TEST(FuncTrace, OutputParameterTypesAreReadAsTheirCodesSay)
{
    j82test::InstalledRecordingLog log;
    Levels levels(0, 4);
    const std::u16string name = u"Traced";
    const std::u16string data = u"Traced.Data";
    bool b = true;
    signed char c = -2;
    BYTE by = 200;
    WORD w = 0xFFFF;
    int i = -5;
    SHORT sh = -3;
    DWORD dw = 0xDEADBEEF;
    float f = 1.5f;
    double d = 2.25;
    LONGLONG i64 = -9000000000LL;
    ULONGLONG u64 = 18000000000ULL;
    std::u16string ws = u"text";
    const WCHAR* wsz = u"wide";
    const WCHAR* nullWsz = nullptr;
    int unknown = 1;
    {
        auto* trace = new CFuncTrace(u"F", log.operator->(), &name, CLogInterface::LookupCategoryLevel(name), &data,
                                     CLogInterface::LookupCategoryLevel(data));
        // Each output is a format, an address and a type code, and a null format ends the list.
        // Strings passed as FTP_WSZ give the address of the pointer, so a null one can print as
        // (null). The unknown code 13 prints a marker, and the -5 after it shows that reading goes
        // on.
        trace->AddOutputParams(u"%d", &b, FTP_BOOL, u"%d", &c, FTP_CHAR, u"%u", &by, FTP_BYTE, u"%u", &w, FTP_WORD,
                               u"%d", &i, FTP_INT, u"%d", &sh, FTP_SHORT, u"%X", &dw, FTP_DWORD, u"%.1f", &f, FTP_FLOAT,
                               u"%.2f", &d, FTP_DOUBLE, u"%I64d", &i64, FTP_INT64, u"%I64u", &u64, FTP_UINT64, u"%s",
                               &ws, FTP_WSTRING, u"%s", &wsz, FTP_WSZ, u"%s", &nullWsz, FTP_WSZ, u"%d", &unknown, 13,
                               u"%d", &i, FTP_INT, nullptr);
        // Deleting the trace writes the output line, so it must come before the log is read.
        delete trace;
    }
    ASSERT_GE(log->Entries().size(), 1u);
    EXPECT_EQ(log->Entries()[0].text,
              u"F: 1, -2, 200, 65535, -5, -3, DEADBEEF, 1.5, 2.25, -9000000000, 18000000000, text, wide, (null), "
              u"[Unknown Param Type], -5");
}

TEST(FuncTrace, LaterRegistrationsReplaceByIndexAndNullEndsTheList)
{
    j82test::InstalledRecordingLog log;
    Levels levels(0, 4);
    const std::u16string name = u"Traced";
    const std::u16string data = u"Traced.Data";
    int a = 1, b = 2, c = 3;
    {
        auto* trace = new CFuncTrace(u"F", log.operator->(), &name, CLogInterface::LookupCategoryLevel(name), &data,
                                     CLogInterface::LookupCategoryLevel(data));
        trace->AddOutputParams(u"a=%d", &a, FTP_INT, u"b=%d", &b, FTP_INT, nullptr);
        // Indexes start again at 0, so c replaces a while b stays at index 1. The null address
        // ends the list there, and x is not taken.
        trace->AddOutputParams(u"c=%d", &c, FTP_INT, u"never=%d", static_cast<int*>(nullptr), FTP_INT, u"x=%d", &a,
                               FTP_INT, nullptr);
        delete trace;
    }
    EXPECT_EQ(log->Entries().at(0).text, u"F: c=3, b=2");
}

TEST(FuncTrace, AnExceptionStillWritesTheExitLineWithoutReadingGoneLocals)
{
    j82test::InstalledRecordingLog log;
    Levels levels(4, 4);
    Traced t;
    EXPECT_THROW(t.Throws(), std::runtime_error);
    // The data level is on, yet the exit line has no result, since the local that held it is gone.
    EXPECT_EQ(AllTexts(*log), (std::vector<std::u16string>{u"Traced::Throws Entered.", u"Traced::Throws: none",
                                                           u"Traced::Throws Exited."}));
}

TEST(FuncTrace, BoolResultFalse)
{
    j82test::InstalledRecordingLog log;
    Levels levels(4, 0);
    Traced t;
    t.Boolean();
    // The result appears with the data level at 0 because Boolean registers it directly, not
    // through FUNC_TRACE_INPUT as Method does.
    EXPECT_EQ(AllTexts(*log).back(), u"Traced::Boolean Exited: (FALSE)");
}

}  // namespace
