// The content passes of the validation of new settings: gamma tables,
// colour matrices, imprint text, stream request options, the power
// timeouts, the network data and the tray's eject direction.
#include "driver/api/lld_result_codes.h"
#include "driver/settings/current_node_path.h"
#include "driver/settings/gamma_matrix_ops.h"
#include "driver/settings/new_settings_validation.h"
#include "driver/settings/pyr_scanner_settings_base.h"
#include "driver/settings/settings_number_text.h"
#include "driver/settings/store_walk.h"
#include "support/utilities/format_utils.h"

namespace {

// Reads the text of the node at the store's position. The BSTR is copied before it is freed, and
// on failure `text` keeps its old content.
bool ReadContentText(MSXML6StoreBSTR& store, std::u16string& text)
{
    BSTR out = nullptr;
    if (!store.GetText(out)) return false;
    text = TextOf(out);
    SysFreeString(out);
    return true;
}

}  // namespace

DWORD NewSettingsValidation::GammaPass()
{
    return WalkSelected(m_client, u"//Gamma/EightBit", [this] { return CheckGamma(); });
}

// Checks the tables the client sent and stores them in the working copy's element of the same
// path. An element the working copy does not have is skipped without an error.
DWORD NewSettingsValidation::CheckGamma()
{
    std::u16string path;
    if (!FindInWorkingCopy(path)) return LLD_ERR_OK;
    const struct {
        const WCHAR* name;
        const WCHAR* parseFailed;
        const WCHAR* setFailed;
    } tables[] = {
        {u"Red", u"SetCurrent failed to parse Red Gamma table - %s", u"SetCurrent failed to set Red Gamma table - %s"},
        {u"Green", u"SetCurrent failed to parse Green Gamma table - %s",
         u"SetCurrent failed to set Green Gamma table - %s"},
        {u"Blue", u"SetCurrent failed to parse Blue Gamma table - %s",
         u"SetCurrent failed to set Blue Gamma table - %s"},
        {u"Gray", u"SetCurrent failed to parse Gray Gamma table - %s",
         u"SetCurrent failed to set Gray Gamma table - %s"},
    };
    const GammaEntryWidth width = GammaEntryWidthOf(m_settings.IsTwoByteGamma());
    for (const auto& table : tables) {
        std::u16string text;
        // A table the client left out keeps the working copy's text.
        if (!ReadString(m_client, table.name, text)) continue;
        BYTE parsed[512];
        // The parse serves only as a check: its bytes are dropped and the client's own text is
        // stored.
        if (!ParseGammaOf(&m_settings, text.c_str(), parsed, width)) {
            LOG_ERROR_OF(&m_settings, table.parseFailed, path.c_str());
            return LLD_ERR_INVALID_VALUE;
        }
        // Tables are stored one by one, so a bad Blue table is reported after Red and Green have
        // already gone into the working copy.
        if (!m_working.SetString(table.name, text.c_str())) {
            LOG_ERROR_OF(&m_settings, table.setFailed, path.c_str());
            return LLD_ERR_INTERNAL;
        }
    }
    return LLD_ERR_OK;
}

DWORD NewSettingsValidation::MatrixPass()
{
    return WalkSelected(m_client, u"//Matrix/TwelveBitMatrix", [this] { return CheckMatrix(); });
}

// The matrix is the text of the element itself, not of named children as with the gamma tables, so
// it is read and written at the current positions of both stores.
DWORD NewSettingsValidation::CheckMatrix()
{
    std::u16string path;
    if (!FindInWorkingCopy(path)) return LLD_ERR_OK;
    std::u16string text;
    // An element whose text cannot be read is passed over, and the working matrix stays.
    if (!ReadContentText(m_client, text)) return LLD_ERR_OK;
    WORD parsed[9];
    // As with gamma, the parsed numbers only prove the text readable; the text itself is what gets
    // stored.
    if (!ParseMatrixOf(&m_settings, text.c_str(), parsed)) {
        LOG_ERROR_OF(&m_settings, u"SetCurrent failed to parse 3x3 Matrix - %s", path.c_str());
        return LLD_ERR_INVALID_VALUE;
    }
    if (!m_working.SetText(text.c_str())) {
        LOG_ERROR_OF(&m_settings, u"SetCurrent failed to set 3x3 Matrix - %s", path.c_str());
        return LLD_ERR_INTERNAL;
    }
    return LLD_ERR_OK;
}

DWORD NewSettingsValidation::ImprintTextPass()
{
    // The text goes in as the client wrote it; its escapes are read when the
    // imprinter parameters are converted.
    return WalkSelected(m_client, u"//PrinterEscString", [this]() -> DWORD {
        std::u16string path;
        if (!FindInWorkingCopy(path)) return LLD_ERR_OK;
        std::u16string text;
        // Unlike in CheckMatrix, a text that cannot be read is an error here.
        if (!ReadContentText(m_client, text) || !m_working.SetText(text.c_str())) {
            LOG_ERROR_OF(&m_settings, u"SetCurrent failed to PrinterEscString - %s", path.c_str());
            return LLD_ERR_INTERNAL;
        }
        return LLD_ERR_OK;
    });
}

DWORD NewSettingsValidation::StreamOptionPass()
{
    // The client's element replaces the working one as the last child of
    // its parent, content unexamined.
    return WalkSelected(m_client, u"//NorviaStreamRequestOption", [this]() -> DWORD {
        std::u16string path;
        if (!FindInWorkingCopy(path)) return LLD_ERR_OK;
        // Deleting comes first, so that the parent never holds both elements. The append relies on
        // the position that DeleteNode leaves behind.
        if (!m_working.DeleteNode() || !m_working.AppendStore(&m_client)) {
            LOG_ERROR_OF(&m_settings, u"SetCurrent failed to set NorviaStreamRequestOption - %s", path.c_str());
            return LLD_ERR_INTERNAL;
        }
        return LLD_ERR_OK;
    });
}

// Has three outcomes: a path that is absent gives OK with an empty value, a readable number gives
// OK with that number, and an empty, unreadable or negative text gives an error. Callers must
// therefore test the value as well as the result.
DWORD NewSettingsValidation::ReadTimeout(const WCHAR* path, std::optional<long long>& value)
{
    value.reset();
    if (!m_working.SetContext(path)) return LLD_ERR_OK;
    std::u16string text;
    // A failed read is turned into -1, so the test below catches it together with negative
    // numbers.
    const long long number = ReadContentText(m_working, text) ? ReadDecimalInteger(text) : -1;
    if (text.empty() || number < 0) {
        LOG_ERROR_OF(&m_settings, u"SetCurrent failed because cannot find Timeout value in Supported settings");
        return LLD_ERR_INTERNAL;
    }
    value = number;
    return LLD_ERR_OK;
}

// Runs as the last pass of the list in Run, so it sees the values the Range pass has already taken
// from the client or replaced.
DWORD NewSettingsValidation::ReadTimeouts()
{
    // Larger values stop at 65535 instead of wrapping round: 70000 would otherwise be stored as
    // 4464.
    auto minutes = [](long long value) { return static_cast<WORD>(value > 0xFFFF ? 0xFFFF : value); };
    std::optional<long long> sleep;
    if (const DWORD result = ReadTimeout(u"//SleepTimeout/Range/Value", sleep); result != LLD_ERR_OK) return result;
    // A missing sleep time counts as 0, and then no other timeout can be below it and be raised.
    const long long sleepValue = sleep.value_or(0);
    if (sleep) m_timeouts.sleep = minutes(*sleep);

    // A power-off or ERP time that is on never comes before the sleep time;
    // the raised value is written back.
    struct OffLike {
        const WCHAR* path;
        std::optional<WORD>& out;
    } offLike[] = {{u"//OffTimeout/Range/Value", m_timeouts.off}, {u"//ERPTimeout/Range/Value", m_timeouts.erp}};
    for (auto& timeout : offLike) {
        std::optional<long long> value;
        if (const DWORD result = ReadTimeout(timeout.path, value); result != LLD_ERR_OK) return result;
        if (!value) continue;
        // With a sleep time of 15, a power-off time of 10 is raised to 15, while 0 stays 0. The
        // comparison uses the full numbers; the cap to a WORD comes only afterwards.
        if (*value > 0 && *value < sleepValue) {
            value = sleepValue;
            if (!m_working.SetContext(timeout.path) || !m_working.SetText(FormatString(u"%I64d", *value).c_str())) {
                LOG_ERROR_OF(&m_settings, u"SetCurrent failed because cannot find Timeout value in Supported settings");
                return LLD_ERR_INTERNAL;
            }
        }
        // The reference in the table leads straight to the member of m_timeouts, which stays unset
        // when the working copy has no such timeout.
        timeout.out = minutes(*value);
    }
    return LLD_ERR_OK;
}

// A failure is only logged and does not change the result of Run.
void NewSettingsValidation::ApplyNetworkData()
{
    if (m_bNetwork && !m_settings.SetNetworkData(m_client)) {
        LOG_ERROR_OF(&m_settings, u"SetCurrent error : cannot set NetworkData value.");
    }
}

// Reads the client's choice of eject direction and, when it is "Back", corrects the tray's marks
// in the working copy. It matters only when the client has set at least two document sources.
void NewSettingsValidation::ApplyEjectDirection()
{
    constexpr WCHAR kSetSources[] = u"//Item[@Name=\"DocumentSource\"][@IsSet=\"true\"]";
    if (CountMatches(m_client, kSetSources) < 2) return;
    SavedStorePosition position(m_client);
    // The brackets around the path make [2] count through the whole document instead of among the
    // children of one parent. The second set source decides if it is a feeder; otherwise the
    // position goes to the first one.
    const bool secondIsFeeder = m_client.SetContext(u"(//Item[@Name=\"DocumentSource\"][@IsSet=\"true\"])[2]") &&
                                AttributeIs(m_client, u"Type", u"Feeder");
    if (!secondIsFeeder && !m_client.SetContext(u"(//Item[@Name=\"DocumentSource\"][@IsSet=\"true\"])[1]")) return;
    std::u16string direction;
    // This path is relative to the document source chosen above.
    if (!ReadString(m_client, u"EjectDirection/Enum/Value[@IsCurrent=\"true\"]", direction) || direction != u"Back") {
        return;
    }
    // The tray cannot eject to the back: its first two values say front.
    WalkSelected(m_working,
                 u"(//Item[@Name=\"DocumentSource\"][@ID=\"Tray\"]/EjectDirection/Enum)[1]/*[position() <= 2]",
                 [this]() -> DWORD {
                     // The two values may stand in either order, since each is judged by its own
                     // text.
                     std::u16string text;
                     ReadContentText(m_working, text);
                     if (text == u"Front" && m_working.SetAttribute(u"IsCurrent", u"true")) Adjusted();
                     std::u16string mark;
                     // The mark is looked for first, so that removing it counts as an adjustment
                     // only when it was there.
                     if (text == u"Back" && ReadAttribute(m_working, u"IsCurrent", mark) &&
                         m_working.RemoveAttribute(u"IsCurrent")) {
                         Adjusted();
                     }
                     return 0;
                 });
}
