// The settings object's conversion of the current settings into its
// parameter sets, and what the scan preparation reads of them.
#include <optional>
#include <vector>

#include "driver/settings/current_node_path.h"
#include "driver/settings/imprinter_conversion.h"
#include "driver/settings/scanner_settings_engine.h"
#include "driver/settings/store_text.h"
#include "driver/settings/store_text_reader.h"
#include "driver/settings/window_source_pairing.h"

namespace {

// Matches DocumentSource items at any depth; IsSet is compared as text, so only the exact spelling
// "true" selects a source.
constexpr char16_t kSetSources[] = u"//Item[@Name=\"DocumentSource\"][@IsSet=\"true\"]";
// One source for each of the front, back and third sets. Further selected items are ignored
// without an error.
constexpr std::size_t kMostSources = 3;

// The selected DocumentSource items: their Type, ID (when readable) and
// position in the store.
class SelectedSources {
public:
    explicit SelectedSources(MSXML6StoreBSTR& store) : m_store(store) {}
    ~SelectedSources()
    {
        // The saved positions are released through the store, so the store must outlive this
        // object. Running in the destructor covers every early return of the conversion.
        for (XmlStoreContext* saved : m_positions) m_store.FreeContext(saved);
    }

    void Add(const SelectedSource& source, bool idReadable)
    {
        m_sources.push_back(source);
        m_idReadable.push_back(idReadable);
        // The position saved is the store's present one, so Add must run before the store moves to
        // the next match. The three vectors grow together, and index i means the same source in
        // each.
        m_positions.push_back(m_store.SaveContext());
    }
    std::size_t Count() const { return m_sources.size(); }
    const std::vector<SelectedSource>& Sources() const { return m_sources; }
    bool IdReadable(std::size_t i) const { return m_idReadable[i]; }
    // Puts the store on source i.
    void MoveTo(std::size_t i) { m_store.RestoreContext(m_positions[i]); }

    SelectedSources(const SelectedSources&) = delete;
    SelectedSources& operator=(const SelectedSources&) = delete;

private:
    MSXML6StoreBSTR& m_store;
    std::vector<SelectedSource> m_sources;
    std::vector<bool> m_idReadable;
    std::vector<XmlStoreContext*> m_positions;
};

// One parameter set as a conversion produces it.
struct ConvertedSet {
    // Starts as a local temporary; the object's own set is overwritten only once all the paired
    // sources have been converted.
    WindowDescriptor window;
    GammaTables gamma{};
    ColourMatrix matrix{};
    std::u16string sourceID;
    LONG truncation[2] = {0, 0};
};

}  // namespace

// Parses the text into a store of its own and leaves the rest to ConvertCurrentStore. The
// selection flags are cleared before anything can fail, so the front set is selected even after a
// failed conversion. Null text is caught before the parser sees it and fails like unparsable text.
bool CScannerSettings_Engine::ConvertXmlToSettings(const WCHAR* strCurrentSettings)
{
    bool result = false;
    FUNC_TRACE(u"ConvertXmlToSettings");
    FUNC_TRACE_INPUT(SetReturnBool, &result);
    // The front set is the one in use until the driver selects another.
    m_bBackSideSelected = false;
    m_bThirdSetSelected = false;
    MSXML6StoreBSTR current;
    if (!current.Initialize()) {
        LOG_ERROR_MSG(u"ConvertXmlToSettings failed because MSXML6StoreBSTR.Initialize() failed");
    } else if (strCurrentSettings == nullptr || !current.ParseXML(strCurrentSettings)) {
        LOG_ERROR_MSG(u"ConvertXmlToSettings failed to parse strCurrentSettings");
    } else {
        result = ConvertCurrentStore(current);
    }
    FUNC_TRACE_END();
    return result;
}

// Works in stages: the imprinter record, a list of up to three selected sources, their pairing
// with the sets, one conversion per set into locals, then the commit. The stages before the commit
// may write the members saved below directly, so each failure must leave through fail().
bool CScannerSettings_Engine::ConvertCurrentStore(MSXML6StoreBSTR& current)
{
    // What a conversion changes besides the sets; put back when it fails.
    const ImprinterParam previousImprinter = m_ImprParam;
    const bool previousFlatbed = m_bFlatbedSource;
    const bool previousStaples = m_bStapleDetection;
    const bool previousSensors[3] = {m_bDFDSensorLeft, m_bDFDSensorCenter, m_bDFDSensorRight};
    // Returns false so that a caller can restore the members and leave in one statement. A member
    // that a conversion newly writes directly needs a saved copy here too.
    auto fail = [&]() {
        m_ImprParam = previousImprinter;
        m_bFlatbedSource = previousFlatbed;
        m_bStapleDetection = previousStaples;
        m_bDFDSensorLeft = previousSensors[0];
        m_bDFDSensorCenter = previousSensors[1];
        m_bDFDSensorRight = previousSensors[2];
        return false;
    };

    // The imprinter settings come from the supported document, not from the current settings being
    // converted. Without a post-imprinter the record keeps its earlier content.
    if (m_bPostImprinterPresent && !ConvertXmlToImprinterParam(m_Supported)) {
        LOG_ERROR_MSG(u"ConvertXmlToSettings failed becasue of ConvertXmlToImprinterParam");
        return fail();
    }

    SelectedSources selected(current);
    if (!current.SetContext(kSetSources)) {
        LOG_ERROR_MSG(u"ConvertXmlToSettings cannot find current DocumentSource");
        return fail();
    }
    // SetContext has already put the store on the first match, so the body runs before the first
    // move. It also means the pairing below gets at least one source.
    do {
        SelectedSource source;
        const bool typeReadable = ReadAttribute(current, u"Type", source.type);
        const bool idReadable = ReadAttribute(current, u"ID", source.id);
        // The first source's ID is needed only when it becomes the front.
        if (!typeReadable || (selected.Count() > 0 && !idReadable)) {
            LOG_ERROR_MSG(u"ConvertXmlToSettings cannot find DocumentSource type");
            return fail();
        }
        selected.Add(source, idReadable);
    } while (selected.Count() < kMostSources && current.MoveToNextMatch());

    // The pairing holds indexes into the selected list; front is always given, while back and
    // third may be absent.
    const SourcePairing pairing = PairDocumentSources(selected.Sources());
    auto convert = [&](std::size_t index, ConvertedSet& set) {
        // ConvertXmlToSettingsForSource reads at the store's context, which the loop above left on
        // the last source it read, so the store must be moved first. Each set also starts from a
        // fresh window template, so that no value of one source's window carries over into
        // another's.
        selected.MoveTo(index);
        set.window = WindowTemplate(m_dwVSPLength);
        set.sourceID = selected.Sources()[index].id;
        return ConvertXmlToSettingsForSource(current, set.window, set.gamma, set.matrix, set.truncation[0],
                                             set.truncation[1]);
    };

    ConvertedSet front;
    // Only source 0 can still have an unreadable ID here, because the loop rejects later ones. If
    // the pairing makes source 1 the front, the missing ID of source 0 does no harm; if source 0
    // is the front, the conversion fails.
    if (!selected.IdReadable(pairing.front)) {
        LOG_ERROR_MSG(u"ConvertXmlToSettings cannot find second image source type");
        return fail();
    }
    if (!convert(pairing.front, front)) return fail();
    ConvertedSet back;
    if (pairing.back && !convert(*pairing.back, back)) return fail();
    ConvertedSet third;
    if (pairing.third && !convert(*pairing.third, third)) return fail();

    // Every conversion succeeded: the sets change together.
    auto commit = [](const ConvertedSet& set, WindowDescriptor& window, GammaTables& gamma, ColourMatrix& matrix,
                     std::u16string& id, LONG(&truncation)[2]) {
        window = set.window;
        gamma = set.gamma;
        matrix = set.matrix;
        id = set.sourceID;
        truncation[0] = set.truncation[0];
        truncation[1] = set.truncation[1];
    };
    // A set without a source only loses its valid flag. After a duplex conversion followed by a
    // front-only one, the back window, gamma, matrix and ID still hold the duplex values, so the
    // flag must be checked before the back set is used.
    m_bBackSetValid = pairing.back.has_value();
    if (m_bBackSetValid) commit(back, m_BackWindow, m_BackGamma, m_BackMatrix, m_strBackSourceID, m_lBackTruncation);
    m_bThirdSetValid = pairing.third.has_value();
    if (m_bThirdSetValid)
        commit(third, m_ThirdWindow, m_ThirdGamma, m_ThirdMatrix, m_strThirdSourceID, m_lThirdTruncation);
    commit(front, m_FrontWindow, m_FrontGamma, m_FrontMatrix, m_strFrontSourceID, m_lFrontTruncation);
    return true;
}

void CScannerSettings_Engine::ApplyOverScan(WindowDescriptor&) {}

bool CScannerSettings_Engine::ConvertXmlToImprinterParam(MSXML6StoreBSTR& settings)
{
    return ConvertXmlToImprinterParamOf(this, ReaderOver(settings), *m_pImprintNames, m_ImprParam);
}

// The selection is evaluated at the time of the call. A pointer obtained earlier keeps pointing to
// its set when the driver selects another, so it has to be fetched again after a change of
// selection.
WindowDescriptor* CScannerSettings_Engine::GetWindowDescription()
{
    WindowDescriptor* window = &m_FrontWindow;
    FUNC_TRACE(u"GetWindowDescription");
    (void)funcTrace_;
    if (m_bThirdSetSelected) {
        window = &m_ThirdWindow;
    } else if (m_bBackSideSelected) {
        window = &m_BackWindow;
    }
    FUNC_TRACE_END();
    return window;
}

// Returns a copy, so a later conversion or selection does not change a pair the caller already
// holds.
CScannerSettings_Engine::TruncationPair CScannerSettings_Engine::TruncationInUse() const
{
    if (m_bThirdSetSelected) return ThirdTruncation();
    if (m_bBackSideSelected) return BackTruncation();
    return FrontTruncation();
}
