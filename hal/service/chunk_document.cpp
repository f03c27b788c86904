/*
 * Answers path queries on a stream of near-identical XML documents while parsing as few as
 * possible. Take compares the text with the kept templates first; on a match it stores only the
 * new digits. Otherwise it parses, and then either notes the text or, if it repeats a noted one,
 * keeps it with all known values. Lookup serves both string and number queries from the kept
 * values and digits, and falls back to a parse for other paths. For four chunks of one side, the
 * first is noted, the second kept, and the third and fourth need no parse.
 */
#include "hal/service/chunk_document.h"

#include <algorithm>

namespace {

// The four numbers of Address that change from chunk to chunk of a side.
constexpr std::u16string_view kFieldNames[] = {u"LineOffset", u"NumberOfLines", u"ByteOffset", u"NumberOfBytes"};

// Every path the read asks of a chunk's document; the four numbers first,
// in the order of kFieldNames.
constexpr std::u16string_view kKnownPaths[] = {
    u"/Result/Address/LineOffset",
    u"/Result/Address/NumberOfLines",
    u"/Result/Address/ByteOffset",
    u"/Result/Address/NumberOfBytes",
    u"/Result/Format/Compression",
    u"/Result/Format/Pixels",
    u"/Result/Format/Interleave",
    u"/Result/Format/LineOrder",
    u"/Result/Format/PixelOrder",
    u"/Result/Format/PixelGender",
    u"/Result/Format/BitOrder",
    u"/Result/Format/Alignment",
    u"/Result/Format/BytesPerLine",
    u"/Result/Format/BitsPerPixel",
    u"/Result/Address/Side",
    u"/Result/Address/ScanMode",
    u"/Result/Address/LinesPerSide",
    u"/Result/Address/SideOrder",
    u"/Result/Address/Page",
    u"/Result/Address/Image",
    u"/Result/Address/ImageFromTheStream",
    u"/Result/ImageDimensions/Left",
    u"/Result/ImageDimensions/Top",
    u"/Result/ImageDimensions/Width",
    u"/Result/ImageDimensions/Length",
    u"/Result/Resolutions/X",
    u"/Result/Resolutions/Y",
    u"/Result/ErrorCode",
    u"/Result/Description",
};
constexpr size_t kKnownPathCount = std::size(kKnownPaths);
// Lookup treats an index below four as one of the changing numbers, so this count, the first four
// known paths and the class's private kFieldCount must stay in step.
static_assert(std::size(kFieldNames) == 4);

// Kept documents: the sides of a scan (front, back, both) and one more.
constexpr size_t kMaxKept = 4;
// Numbers of up to nine digits: every one of them is what the store reads.
constexpr size_t kMaxDigits = 9;

std::optional<size_t> KnownPathIndex(std::u16string_view path)
{
    for (size_t i = 0; i < kKnownPathCount; ++i)
        if (kKnownPaths[i] == path) return i;
    return std::nullopt;
}

size_t DigitsAt(std::u16string_view text, size_t at)
{
    size_t n = 0;
    while (at + n < text.size() && text[at + n] >= u'0' && text[at + n] <= u'9') ++n;
    return n;
}

struct Span {
    size_t at;
    size_t size;
    size_t field;
};

// The four numbers of a written document's first Address, where each
// stands as <Name>digits</Name> once; none when one of them stands there
// otherwise or more than once.
std::optional<std::vector<Span>> NumberSpans(std::u16string_view text)
{
    const size_t addressAt = text.find(u"<Address>");
    const size_t addressEnd = text.find(u"</Address>");
    if (addressAt == std::u16string_view::npos || addressEnd == std::u16string_view::npos || addressEnd < addressAt)
        return std::nullopt;
    // Cut only at the end, so that positions found in it are also positions in text.
    const std::u16string_view address = text.substr(0, addressEnd);
    std::vector<Span> spans;
    for (size_t field = 0; field < std::size(kFieldNames); ++field) {
        const std::u16string name(kFieldNames[field]);
        const std::u16string open = u"<" + name + u">";
        const size_t at = address.find(open, addressAt);
        if (at == std::u16string_view::npos) {
            // The name stands there in another form, such as with an attribute or as an empty
            // element. A field that is missing altogether is allowed and simply gets no span.
            if (address.find(u"<" + name, addressAt) != std::u16string_view::npos) return std::nullopt;
            continue;
        }
        if (address.find(u"<" + name, at + 1) != std::u16string_view::npos) return std::nullopt;
        const size_t valueAt = at + open.size();
        const size_t digits = DigitsAt(address, valueAt);
        const std::u16string close = u"</" + name + u">";
        // Nine digits reach at most 999999999, which fits an int, so Lookup can compute the number
        // without overflow.
        if (digits == 0 || digits > kMaxDigits || address.substr(valueAt + digits, close.size()) != close)
            return std::nullopt;
        spans.push_back({valueAt, digits, field});
    }
    // Found in the order of kFieldNames but needed in document order, because PiecesAround cuts
    // from left to right.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.at < b.at; });
    return spans;
}

// Needs spans sorted and not overlapping; n spans give n + 1 pieces, some possibly empty. Cutting
// 12 and 345 out of a12b345c leaves a, b and c. Without spans the whole text is one piece, which
// only an identical text matches.
std::vector<std::u16string> PiecesAround(std::u16string_view text, const std::vector<Span>& spans)
{
    std::vector<std::u16string> pieces;
    size_t from = 0;
    for (const Span& span : spans) {
        pieces.emplace_back(text.substr(from, span.at - from));
        from = span.at + span.size;
    }
    pieces.emplace_back(text.substr(from));
    return pieces;
}

}  // namespace

ChunkDocument::ChunkDocument() { m_store.Initialize(); }

bool ChunkDocument::Take(const char16_t* text)
{
    if (text == nullptr) return false;
    const std::u16string_view view(text);
    std::array<std::u16string_view, kFieldCount> digits;
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
        if (!Matches(*it, view, digits)) continue;
        // Moving a list node keeps its address, and the front is the last to be dropped when the
        // list is full.
        m_kept.splice(m_kept.begin(), m_kept, it);
        m_match = &m_kept.front();
        for (size_t i = 0; i < kFieldCount; ++i) m_digits[i].assign(digits[i]);
        m_text.assign(view);
        // The store still holds whichever document was parsed last, so from here on it must not be
        // asked without a new parse.
        m_parsed = false;
        m_isResult = true;
        ++m_withoutParse;
        return true;
    }
    // A noted document's text with other digits: the side goes on, and this
    // one is kept once parsed.
    bool repeated = false;
    for (auto it = m_noted.begin(); it != m_noted.end(); ++it) {
        if (!Matches(*it, view, digits)) continue;
        // Removed because the document is about to be kept; if Learn refuses it, Note adds it
        // again below.
        m_noted.erase(it);
        repeated = true;
        break;
    }
    // Cleared before Learn, which may drop the kept document this points to. After a failed parse
    // it also makes every lookup come back empty.
    m_match = nullptr;
    if (!Parse(text)) return false;
    if (m_isResult && !(repeated && Learn(view))) Note(view);
    return true;
}

void ChunkDocument::Note(std::u16string_view text)
{
    // The same test as in Learn: a text that could never be kept is not worth noting.
    if (text.find(u"<!") != std::u16string_view::npos || text.find(u"<?") != std::u16string_view::npos) return;
    const auto spans = NumberSpans(text);
    if (!spans) return;
    Noted noted;
    noted.textPieces = PiecesAround(text, *spans);
    for (const Span& span : *spans) noted.fields.push_back(span.field);
    m_noted.push_front(std::move(noted));
    if (m_noted.size() > kMaxKept) m_noted.pop_back();
}

bool ChunkDocument::Parse(const char16_t* text)
{
    m_parsed = false;
    m_isResult = false;
    m_xml.clear();
    if (!m_store.ParseXML(text) || !m_store.SeekRootNode()) return false;
    m_parsed = true;
    m_text.assign(text);
    m_store.GetContextXML(m_xml);
    const std::u16string_view xml(m_xml);
    // The character after the name is checked so that a longer name such as Results does not pass.
    m_isResult = xml.substr(0, 7) == u"<Result" && xml.size() > 7 &&
                 (xml[7] == u'>' || xml[7] == u' ' || xml[7] == u'/');
    return true;
}

// Must follow a successful Parse of the same text, since it reads m_xml and queries the store.
bool ChunkDocument::Learn(std::u16string_view text)
{
    // Comments, sections and instructions could hide what looks like one of
    // the numbers: such a document is only ever parsed.
    if (text.find(u"<!") != std::u16string_view::npos || text.find(u"<?") != std::u16string_view::npos) return false;
    const auto textSpans = NumberSpans(text);
    const auto xmlSpans = NumberSpans(m_xml);
    if (!textSpans || !xmlSpans || textSpans->size() != xmlSpans->size()) return false;
    for (size_t i = 0; i < textSpans->size(); ++i) {
        const Span& t = (*textSpans)[i];
        const Span& x = (*xmlSpans)[i];
        const std::u16string_view digits = text.substr(t.at, t.size);
        // Field and digits must agree pair by pair, because one fields list later serves both the
        // text pieces and the XML pieces.
        if (t.field != x.field || digits != std::u16string_view(m_xml).substr(x.at, x.size)) return false;
        // The number is the element the path selects.
        std::u16string selected;
        // Proves that the number found by text search is the one the path selects, and not one in
        // some other Address.
        if (!m_store.GetString(std::u16string(kKnownPaths[t.field]).c_str(), selected) || selected != digits)
            return false;
    }
    Kept kept;
    kept.textPieces = PiecesAround(text, *textSpans);
    kept.xmlPieces = PiecesAround(m_xml, *xmlSpans);
    for (const Span& span : *textSpans) kept.fields.push_back(span.field);
    kept.values.resize(kKnownPathCount);
    kept.numbers.resize(kKnownPathCount);
    // Reads every known path now, while the store holds this document. Paths that select nothing
    // are kept as empty values, so asking for them later needs no parse either.
    for (size_t i = 0; i < kKnownPathCount; ++i) {
        const std::u16string path(kKnownPaths[i]);
        std::u16string value;
        if (m_store.GetString(path.c_str(), value)) kept.values[i] = std::move(value);
        kept.numbers[i] = m_store.GetInt(path.c_str(), 0);
    }
    // Incremented first, so serials start at 1 and 0 stays free for parsed documents.
    kept.serial = ++m_lastSerial;
    m_kept.push_front(std::move(kept));
    if (m_kept.size() > kMaxKept) m_kept.pop_back();
    return true;
}

// Walks pieces and digit runs in turn. On failure digits may be partly filled, and its views point
// into text, so the caller copies them before text goes away.
bool ChunkDocument::Matches(const Noted& noted, std::u16string_view text,
                            std::array<std::u16string_view, kFieldCount>& digits) const
{
    size_t at = 0;
    for (size_t i = 0; i < noted.textPieces.size(); ++i) {
        const std::u16string& piece = noted.textPieces[i];
        // The position never passes the end of text, as each step advances only over characters
        // already found there; compare would throw beyond it.
        if (text.compare(at, piece.size(), piece) != 0) return false;
        at += piece.size();
        if (i < noted.fields.size()) {
            const size_t n = DigitsAt(text, at);
            if (n == 0 || n > kMaxDigits) return false;
            digits[noted.fields[i]] = text.substr(at, n);
            at += n;
        }
    }
    // Refuses a text that goes on after the last piece.
    return at == text.size();
}

// The pointer returned is good only until the next lookup or Take, as m_answer, the digits and the
// kept values can change. number is written only when the path selects something.
const std::u16string* ChunkDocument::Lookup(const char16_t* path, int* number)
{
    if (!m_parsed && m_match != nullptr) {
        if (const auto index = KnownPathIndex(path)) {
            if (*index < kFieldCount) {
                const auto& fields = m_match->fields;
                // A document may lack one of the four, and its entry in m_digits can then be left
                // over from a failed comparison. Only listed fields are answered from the digits.
                if (std::find(fields.begin(), fields.end(), *index) != fields.end()) {
                    // Up to nine digits: the number they write.
                    if (number != nullptr) {
                        *number = 0;
                        for (char16_t c : m_digits[*index]) *number = *number * 10 + (c - u'0');
                    }
                    return &m_digits[*index];
                }
            }
            const std::optional<std::u16string>& value = m_match->values[*index];
            if (value && number != nullptr) *number = m_match->numbers[*index];
            return value ? &*value : nullptr;
        }
        // A path the kept values do not hold: the document is parsed after all.
        std::u16string xml;
        // Built before m_parsed is set, while AppendXmlTo still joins the kept pieces; m_xml holds
        // an older document until it is replaced below. Once parsed, KeptSerial gives 0 for this
        // document. If the parse fails, the known paths can still be answered from the kept
        // values.
        AppendXmlTo(xml);
        if (!m_store.ParseXML(m_text.c_str()) || !m_store.SeekRootNode()) return nullptr;
        m_parsed = true;
        m_xml = std::move(xml);
    }
    if (!m_parsed || !m_store.GetString(path, m_answer)) return nullptr;
    if (number != nullptr) *number = m_store.GetInt(path, 0);
    return &m_answer;
}

bool ChunkDocument::GetString(const char16_t* path, std::u16string& out)
{
    const std::u16string* value = Lookup(path, nullptr);
    if (value == nullptr) return false;
    out = *value;
    return true;
}

int ChunkDocument::GetInt(const char16_t* path, int fallback)
{
    int number = 0;
    // The fallback is for a path that selects nothing; text that is no number gives the 0 passed
    // to the store as its default.
    return Lookup(path, &number) != nullptr ? number : fallback;
}

void ChunkDocument::AppendXmlTo(std::u16string& out) const
{
    if (m_parsed || m_match == nullptr) {
        out += m_xml;
        return;
    }
    // Puts the current digits back between the kept pieces: with pieces a, b, c and digits 7 and
    // 20 the result is a7b20c.
    for (size_t i = 0; i < m_match->xmlPieces.size(); ++i) {
        out += m_match->xmlPieces[i];
        if (i < m_match->fields.size()) out += m_digits[m_match->fields[i]];
    }
}
