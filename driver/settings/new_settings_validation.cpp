// The choice passes of the validation of new settings: Enums, Lists and
// Ranges, and the order of all passes.
#include "driver/settings/new_settings_validation.h"

#include <set>

#include "driver/api/lld_result_codes.h"
#include "driver/settings/current_node_path.h"
#include "driver/settings/pyr_scanner_settings_base.h"
#include "driver/settings/range_number.h"
#include "driver/settings/store_walk.h"
#include "driver/settings/xpath_literal.h"

namespace {

// The element children of the context node named like `name`, as a path
// relative to it.
std::u16string ChildrenNamed(const std::u16string& name) { return u"*[name()=" + XPathLiteral(name) + u"]"; }

// Copies the BSTR before freeing it; `text` is unchanged when the read fails.
bool ReadNodeText(MSXML6StoreBSTR& store, std::u16string& text)
{
    BSTR out = nullptr;
    if (!store.GetText(out)) return false;
    text = TextOf(out);
    SysFreeString(out);
    return true;
}

}  // namespace

NewSettingsValidation::NewSettingsValidation(CPYRScannerSettingsBase& settings, MSXML6StoreBSTR& working,
                                             MSXML6StoreBSTR& client, MSXML6StoreBSTR& supportedBefore, bool network)
    : m_settings(settings),
      m_working(working),
      m_client(client),
      m_supportedBefore(supportedBefore),
      m_bNetwork(network)
{
}

DWORD NewSettingsValidation::Run()
{
    // The Enum pass comes before the Frame pass: a frame's limits depend on
    // the resolution just chosen.
    for (auto pass :
         {&NewSettingsValidation::EnumPass, &NewSettingsValidation::ListPass, &NewSettingsValidation::RangePass,
          &NewSettingsValidation::FramePass, &NewSettingsValidation::GammaPass, &NewSettingsValidation::MatrixPass,
          &NewSettingsValidation::ImprintTextPass, &NewSettingsValidation::StreamOptionPass,
          &NewSettingsValidation::ReadTimeouts}) {
        // The first error ends the run, so the passes after it, the network data and the eject
        // direction are not reached. An error also takes precedence over adjustments made earlier.
        const DWORD result = (this->*pass)();
        if (result != LLD_ERR_OK) return result;
    }
    ApplyNetworkData();
    ApplyEjectDirection();
    // Adjustments are remembered across the passes and reported once, after everything has been
    // stored.
    return m_adjusted ? LLD_ERR_VALUE_ADJUSTED : LLD_ERR_OK;
}

// Finds the working counterpart of the client's current node by its path. On success the working
// store stands on that node, and callers rely on this for their relative reads and writes. On
// failure they return OK, so a setting the working copy does not know is skipped.
bool NewSettingsValidation::FindInWorkingCopy(std::u16string& path)
{
    path = GetCurrentNodePath(m_client);
    if (!path.empty() && m_working.SetContext(path.c_str())) return true;
    LOG_INFO_OF(&m_settings, u"SetCurrent skipping %s", path.c_str());
    return false;
}

DWORD NewSettingsValidation::EnumPass()
{
    return WalkSelected(m_client, u"//Enum", [this] { return CheckEnum(); });
}

// Finds the index of the working value that matches the client's current one, then moves the
// IsCurrent mark to it. With working values 200, 300 and 600 and a client that marks 600, the
// index is 2; the last walk removes the mark from the first two and sets it on the third.
DWORD NewSettingsValidation::CheckEnum()
{
    std::u16string path;
    if (!FindInWorkingCopy(path)) return LLD_ERR_OK;
    const std::u16string values = path + u"/*";
    // The fallback below may choose index 0, which needs at least one value to exist.
    if (CountMatches(m_working, values.c_str()) == 0) {
        LOG_ERROR_OF(&m_settings, u"SetCurrent failed because of bad Supported settings XML - %s", path.c_str());
        return LLD_ERR_INTERNAL;
    }
    if (!HasChildren(m_client)) {
        LOG_ERROR_OF(&m_settings, u"SetCurrent failed because of bad Enum (no items)- %s", path.c_str());
        return LLD_ERR_INVALID_XML;
    }

    // The position among the working Enum's values of the one that becomes
    // current; every other value loses its mark at the end (a value that
    // stays current keeps its attributes where they were).
    int chosen = -1;
    const DWORD walked = WalkSelected(m_client, u"*", [&]() -> DWORD {
        if (!AttributeIs(m_client, u"IsCurrent", u"true")) return 0;
        // A second marked value does not replace the first: the walk stops, the first match stays
        // and the result counts as adjusted.
        if (chosen >= 0) {
            LOG_ERROR_OF(&m_settings, u"SetCurrent failed because of bad Enum (more then one current value)- %s",
                         path.c_str());
            Adjusted();
            return kWalkStop;
        }
        std::u16string name;
        std::u16string wanted;
        const std::u16string valuePath = GetCurrentNodePath(m_client);
        // The working store is put back on the Enum before the relative lookup, as earlier steps
        // may have moved it. A tag name unknown to the working Enum is an error, but a known tag
        // with an unknown text is not; that case ends in the default below.
        if (!ReadNodeName(m_client, name) || !m_working.SetContext(path.c_str()) ||
            !m_working.SetContext(ChildrenNamed(name).c_str())) {
            LOG_ERROR_OF(&m_settings, u"SetCurrent failed because of bad Enum (bad tag)- %s", valuePath.c_str());
            return LLD_ERR_INVALID_XML;
        }
        if (!ReadNodeText(m_client, wanted)) {
            LOG_ERROR_OF(&m_settings, u"SetCurrent failed because of bad Enum (bad value)- %s", valuePath.c_str());
            return LLD_ERR_INVALID_XML;
        }
        // The first working value of that name with the same text.
        int position = -1;
        const DWORD found = WalkSelected(m_working, values.c_str(), [&]() -> DWORD {
            // Counted before the name is compared, so that values of other names count too and the
            // index fits the later walks over the same path.
            ++position;
            std::u16string valueName;
            if (!ReadNodeName(m_working, valueName) || valueName != name) return 0;
            std::u16string text;
            if (!ReadNodeText(m_working, text)) {
                LOG_ERROR_OF(&m_settings, u"SetCurrent failed because bad Supported settings XML- %s",
                             GetCurrentNodePath(m_working).c_str());
                return LLD_ERR_INTERNAL;
            }
            if (text == wanted) chosen = position;
            return text == wanted ? kWalkStop : 0;
        });
        // A match in the inner walk is turned into 0, so that the outer walk goes on and can still
        // notice a second current value.
        return found == kWalkStop ? 0 : found;
    });
    // kWalkStop here comes from the second current value, which has already been dealt with.
    if (walked != LLD_ERR_OK && walked != kWalkStop) return walked;

    // Reached when the client marked no value, or when no marked value has a matching text in the
    // working Enum.
    if (chosen < 0) {
        LOG_ERROR_OF(&m_settings, u"SetCurrent failed because of bad Enum (no current value)- %s", path.c_str());
        Adjusted();
        // The first value marked as a default; without one, the first value,
        // so that the setting keeps a current value.
        int position = -1;
        WalkSelected(m_working, values.c_str(), [&]() -> DWORD {
            ++position;
            std::u16string ignored;
            // The presence of the attribute is enough; its text is not looked at.
            if (!ReadAttribute(m_working, u"IsDefault", ignored)) return 0;
            chosen = position;
            return kWalkStop;
        });
        if (chosen < 0) chosen = 0;
    }

    int position = -1;
    // Walks the same path as before, so index `chosen` meets the same node. Only attributes change
    // here, which leaves the order of the values untouched.
    return WalkSelected(m_working, values.c_str(), [&]() -> DWORD {
        ++position;
        if (position != chosen) {
            // The result is ignored, because a value without the mark is already as it should be.
            m_working.RemoveAttribute(u"IsCurrent");
        } else if (!m_working.SetAttribute(u"IsCurrent", u"true")) {
            return LLD_ERR_INTERNAL;
        }
        return 0;
    });
}

DWORD NewSettingsValidation::ListPass()
{
    return WalkSelected(m_client, u"//List", [this] { return CheckList(); });
}

// Collects the IDs of the client's set and selected items first, then brings the marks of every
// item in the working List into line with them. Items the client did not mention lose their marks.
DWORD NewSettingsValidation::CheckList()
{
    // An empty List leaves the working marks as they are, unlike an empty Enum, which is an error.
    if (!HasChildren(m_client)) return LLD_ERR_OK;
    std::u16string path;
    if (!FindInWorkingCopy(path)) return LLD_ERR_OK;

    // The IDs of the items the client set and selected; the marks are put
    // on the working List's items at the end, in place.
    std::set<std::u16string> setItems;
    std::set<std::u16string> selectedItems;
    const DWORD walked = WalkSelected(m_client, u"*", [&]() -> DWORD {
        const std::u16string itemPath = GetCurrentNodePath(m_client);
        std::u16string id;
        const bool hasID = ReadAttribute(m_client, u"ID", id);
        // A set item must exist in the working copy and carry an ID, otherwise the whole call
        // fails. The ID is needed because the second walk recognises items by nothing else.
        if (AttributeIs(m_client, u"IsSet", u"true")) {
            if (!m_working.SetContext(itemPath.c_str())) {
                LOG_ERROR_OF(&m_settings, u"SetCurrent failed because of bad List (bad tag)- %s", itemPath.c_str());
                return LLD_ERR_INVALID_XML;
            }
            if (!hasID) {
                LOG_ERROR_OF(&m_settings, u"SetCurrent failed because of bad List (no ID)- %s", itemPath.c_str());
                return LLD_ERR_INVALID_XML;
            }
            setItems.insert(id);
        }
        std::u16string kind;
        ReadAttribute(m_client, u"Name", kind);
        const bool selectable = kind == u"Stream" || kind == u"ImageSource" || kind == u"DocumentSource";
        // A selection is handled more leniently than a set mark: an item without an ID, without a
        // counterpart or of another kind is left out without an error.
        if (selectable && hasID && AttributeIs(m_client, u"IsSelected", u"true") &&
            m_working.SetContext(itemPath.c_str())) {
            selectedItems.insert(id);
        }
        return 0;
    });
    if (walked != LLD_ERR_OK) return walked;

    // Without a set item, the first item set by default.
    bool defaultTaken = !setItems.empty();
    return WalkSelected(m_working, (path + u"/*").c_str(), [&]() -> DWORD {
        std::u16string id;
        const bool hasID = ReadAttribute(m_working, u"ID", id);
        std::u16string ignored;
        bool set = hasID && setItems.count(id) != 0;
        // defaultTaken starts as true when the client set an item, which switches this branch off.
        // Otherwise the first item carrying IsSetByDefault is set, and the flag keeps later ones
        // from being set as well.
        if (!defaultTaken && ReadAttribute(m_working, u"IsSetByDefault", ignored)) {
            set = true;
            defaultTaken = true;
        }
        const bool selected = hasID && selectedItems.count(id) != 0;
        // The comma expression drops the result of the removal and yields false, so only a failed
        // SetAttribute leads to the error.
        if (set ? !m_working.SetAttribute(u"IsSet", u"true") : (m_working.RemoveAttribute(u"IsSet"), false)) {
            return LLD_ERR_INTERNAL;
        }
        // Works like the line for IsSet, but there is no default: without a selection by the
        // client no item stays selected.
        if (selected ? !m_working.SetAttribute(u"IsSelected", u"true")
                     : (m_working.RemoveAttribute(u"IsSelected"), false)) {
            return LLD_ERR_INTERNAL;
        }
        return 0;
    });
}

DWORD NewSettingsValidation::RangePass()
{
    return WalkSelected(m_client, u"//Range", [this] { return CheckRange(); });
}

// Checks the client's number against the bounds held as attributes on the working Value. Missing
// bounds are a fault of the supported settings and a missing client value is bad XML, while a
// number that breaks the bounds is replaced and reported as adjusted.
DWORD NewSettingsValidation::CheckRange()
{
    std::u16string path;
    if (!FindInWorkingCopy(path)) return LLD_ERR_OK;
    // Moves from the Range to its Value, where the store stays until the text is written at the
    // end.
    if (!m_working.SetContext(u"Value")) {
        LOG_ERROR_OF(&m_settings, u"SetCurrent failed because of bad Supported settings XML - %s", path.c_str());
        return LLD_ERR_INTERNAL;
    }
    const std::u16string valuePath = GetCurrentNodePath(m_working);
    std::u16string minimum, maximum, step, value;
    if (!ReadAttribute(m_working, u"Minimum", minimum)) {
        LOG_ERROR_OF(&m_settings, u"SetCurrent failed because of bad Supported settings XML(Min) - %s",
                     valuePath.c_str());
        return LLD_ERR_INTERNAL;
    }
    if (!ReadAttribute(m_working, u"Maximum", maximum)) {
        LOG_ERROR_OF(&m_settings, u"SetCurrent failed because of bad Supported settings XML(Max) - %s",
                     valuePath.c_str());
        return LLD_ERR_INTERNAL;
    }
    if (!ReadAttribute(m_working, u"Step", step)) {
        LOG_ERROR_OF(&m_settings, u"SetCurrent failed because of bad Supported settings XML(Step) - %s",
                     valuePath.c_str());
        return LLD_ERR_INTERNAL;
    }
    // The client's store still stands on the Range, so its Value is read as a child.
    if (!ReadString(m_client, u"Value", value)) {
        LOG_ERROR_OF(&m_settings, u"SetCurrent failed because of bad Range (no value)- %s", valuePath.c_str());
        return LLD_ERR_INVALID_XML;
    }

    // Bounds, step and value go through the same conversion, so they are compared as numbers and
    // not as texts.
    const RangeBounds bounds{ReadRangeMillionths(minimum), ReadRangeMillionths(maximum), ReadRangeMillionths(step)};
    const RangeMillionths number = ReadRangeMillionths(value);
    // A valid value keeps the client's own spelling; only a replaced one is written out anew from
    // the number.
    std::u16string text = value;
    if (!IsValidRangeValue(bounds, number)) {
        LOG_ERROR_OF(&m_settings, u"SetCurrent failed because of bad Range (value out of range)- %s",
                     valuePath.c_str());
        Adjusted();
        text = RangeValueText(bounds, ReplacementRangeValue(bounds, number));
    }
    // Nothing has moved the working store since it entered Value, so the text lands there.
    if (!m_working.SetText(text.c_str())) {
        LOG_ERROR_OF(&m_settings, u"SetCurrent failed because SetString failed- %s", valuePath.c_str());
        return LLD_ERR_INTERNAL;
    }
    return LLD_ERR_OK;
}
