// The frame pass of the validation of new settings: a client's Frame
// checked against the limits of its document source at the resolution just
// chosen, and the frame children's overscan marks.
#include "driver/api/lld_result_codes.h"
#include "driver/settings/current_node_path.h"
#include "driver/settings/frame_correction.h"
#include "driver/settings/new_settings_validation.h"
#include "driver/settings/pyr_scanner_settings_base.h"
#include "driver/settings/settings_number_text.h"
#include "driver/settings/store_walk.h"
#include "support/utilities/format_utils.h"

namespace {

// The document source of the Frame at the store's position: the parent of
// its outermost ImageSources ancestor.
constexpr WCHAR kDocumentSourceOfFrame[] = u"ancestor::ImageSources[last()]/..";

// Keeps a missing child apart from one that reads as 0, so the caller can refuse the first and
// accept the second.
std::optional<long long> ReadIntegerChild(MSXML6StoreBSTR& store, const WCHAR* name)
{
    std::u16string text;
    if (!ReadString(store, name, text)) return std::nullopt;
    return ReadDecimalInteger(text);
}

// The same distinction for an attribute of the current node.
std::optional<long long> ReadIntegerAttribute(MSXML6StoreBSTR& store, const WCHAR* name)
{
    std::u16string text;
    if (!ReadAttribute(store, name, text)) return std::nullopt;
    return ReadDecimalInteger(text);
}

}  // namespace

DWORD NewSettingsValidation::FramePass()
{
    return WalkSelected(m_client, u"//Frame", [this] { return CheckFrame(); });
}

// Takes the limits from the working copy and the wanted numbers from the client, lets CorrectFrame
// fit the numbers to the limits and writes all four back. A bad client value is therefore
// corrected and reported as adjusted; errors come only from unusable supported settings or a
// failed write.
DWORD NewSettingsValidation::CheckFrame()
{
    std::u16string path;
    if (!FindInWorkingCopy(path)) return LLD_ERR_OK;
    auto failed = [&](const WCHAR* message) {
        LOG_ERROR_OF(&m_settings, message, path.c_str());
        return LLD_ERR_INTERNAL;
    };

    std::u16string resolutionText;
    // The path is relative to the Frame, so it must be read before the working position moves. The
    // Enum pass has already marked the new resolution; without a current value the resolution
    // counts as 0.
    const long long resolution =
        ReadString(m_working, u"../Resolutions/Enum/Value[@IsCurrent=\"true\"]", resolutionText)
            ? ReadDecimalInteger(resolutionText)
            : 0;

    // The image sources of the document source set before this call.
    int setImageSources = 0;
    // The ancestor axis counts outwards from the node, so last() picks the outermost ImageSources
    // element.
    if (m_working.SetContext(kDocumentSourceOfFrame)) {
        const std::u16string sourcePath = GetCurrentNodePath(m_working);
        if (!sourcePath.empty()) {
            // The count comes from m_supportedBefore because the List pass has already rewritten
            // the IsSet marks in the working copy.
            setImageSources = CountMatches(m_supportedBefore,
                                           (sourcePath + u"/.//Item [@Name='ImageSource'][@IsSet='true']").c_str());
        }
    }

    // The step above may have left the Frame, and the ancestor path works only from there, so the
    // position is first put back.
    if (!m_working.SetContext(path.c_str()) || !m_working.SetContext(kDocumentSourceOfFrame) ||
        !m_working.SetContext(u"Limits")) {
        return failed(u"SetCurrent failed because of bad Supported settings XML - %s");
    }
    FrameSourceLimits limits;
    // Width, MinWidth and MinLength must be present. The length limits below may be missing one by
    // one; the error comes only when MaximumFrameLength cannot produce a maximum from those that
    // exist.
    const auto width = ReadIntegerChild(m_working, u"Width");
    if (!width) return failed(u"SetCurrent failed because of bad Supported settings(Frame.Width) - %s");
    const auto minWidth = ReadIntegerChild(m_working, u"MinWidth");
    if (!minWidth) return failed(u"SetCurrent failed because of bad Supported settings(Frame.MinWidth) - %s");
    const auto minLength = ReadIntegerChild(m_working, u"MinLength");
    if (!minLength) return failed(u"SetCurrent failed because of bad Supported settings(Frame.MinLength) - %s");
    limits.width = *width;
    limits.minWidth = *minWidth;
    limits.minLength = *minLength;
    limits.length = ReadIntegerChild(m_working, u"Length");
    limits.longLength = ReadIntegerChild(m_working, u"LongLength");
    limits.longLengthAtDPI = ReadIntegerChild(m_working, u"LongLengthAtDPI");
    limits.longLengthLines = ReadIntegerChild(m_working, u"LongLengthLines");
    // Entering LongLengthAtDPI leaves the Limits element, so this has to follow the reading of its
    // other children.
    if (limits.longLengthAtDPI && m_working.SetContext(u"LongLengthAtDPI")) {
        limits.simplexResolution = ReadIntegerAttribute(m_working, u"SimplexResolution").value_or(0);
        limits.duplexResolution = ReadIntegerAttribute(m_working, u"DuplexResolution").value_or(0);
    }
    const auto maximumLength = MaximumFrameLength(limits, resolution, setImageSources);
    if (!maximumLength) return failed(u"SetCurrent failed because of bad Supported settings(Frame.Length) - %s");

    // Back to the Frame, because the writes below name its children relative to it.
    if (!m_working.SetContext(path.c_str())) {
        return failed(u"SetCurrent failed because of bad Supported settings - %s");
    }
    FrameValues values;
    // A child the client left out goes in as -1 and is judged by CorrectFrame like a number the
    // client sent.
    values.top = ReadIntegerChild(m_client, u"Top").value_or(-1);
    values.left = ReadIntegerChild(m_client, u"Left").value_or(-1);
    values.length = ReadIntegerChild(m_client, u"Length").value_or(-1);
    values.width = ReadIntegerChild(m_client, u"Width").value_or(-1);
    // CorrectFrame changes `values` in place and returns which of them it changed. The messages
    // below say "failed", but the pass goes on with the corrected numbers.
    const FrameCorrections corrections = CorrectFrame(limits, *maximumLength, values);
    if (corrections.top)
        LOG_ERROR_OF(&m_settings, u"SetCurrent failed because of bad Frame.Top value - %s", path.c_str());
    if (corrections.left) {
        LOG_ERROR_OF(&m_settings, u"SetCurrent failed because of bad Frame.Left value - %s", path.c_str());
    }
    if (corrections.length) {
        LOG_ERROR_OF(&m_settings, u"SetCurrent failed because of bad Frame.Length value - %s", path.c_str());
    }
    if (corrections.width) {
        LOG_ERROR_OF(&m_settings, u"SetCurrent failed because of bad Frame.Width value - %s", path.c_str());
    }
    if (corrections.Any()) Adjusted();

    const struct {
        const WCHAR* name;
        long long value;
        const WCHAR* message;
    } writes[] = {
        {u"Top", values.top, u"SetCurrent failed to set Frame.Top - %s"},
        {u"Left", values.left, u"SetCurrent failed to set Frame.Left - %s"},
        {u"Length", values.length, u"SetCurrent failed to set Frame.Length - %s"},
        {u"Width", values.width, u"SetCurrent failed to set Frame.Width - %s"},
    };
    // All four numbers are written, corrected or not, so the working Frame never mixes new values
    // with old ones after a successful pass.
    for (const auto& write : writes) {
        if (!m_working.SetString(write.name, FormatString(u"%I64d", write.value).c_str())) return failed(write.message);
    }
    CopyOverScanMarks(path);
    return LLD_ERR_OK;
}

// Carries the OverScan attribute of each frame child from the client to the working copy. It needs
// the client's store to stand on the Frame, and it gives no error when a child is missing on
// either side.
void NewSettingsValidation::CopyOverScanMarks(const std::u16string& framePath)
{
    for (const WCHAR* child : {u"Top", u"Left", u"Width", u"Length"}) {
        // Each round moves the client's position to a child, and the next child name is relative
        // to the Frame again. The saved position brings it back, also on the `continue` paths.
        SavedStorePosition clientPosition(m_client);
        if (!m_client.SetContext(child)) continue;
        std::u16string mark;
        // A missing or empty mark counts as "Off" and overwrites an earlier mark in the working
        // copy, whereas an unknown word leaves that mark alone.
        if (!ReadAttribute(m_client, u"OverScan", mark) || mark.empty()) mark = u"Off";
        if (mark != u"Off" && mark != u"On" && mark != u"Auto") continue;
        // The working store may still stand on the child of the round before, so it goes through
        // the Frame's full path each time.
        if (m_working.SetContext(framePath.c_str()) && m_working.SetContext(child)) {
            m_working.SetAttribute(u"OverScan", mark.c_str());
        }
    }
}
