/*
 * Lets a side's metadata document be reused from chunk to chunk by replacing just four numbers in
 * its Address part. Learn cuts a finished document into the pieces around those numbers, and Write
 * joins the pieces with a new chunk's numbers. The key holds what must stay the same for a kept
 * text to be reused. Write depends on a Learn that returned true, because a refused document
 * leaves no pieces.
 */
#include "driver/scan/state/side_document_text.h"

#include <algorithm>
#include <utility>

#include "driver/scan/metadata_window_values.h"

namespace {

// The elements in Address that change from chunk to chunk.
constexpr std::u16string_view kSideDocumentFields[] = {u"LineOffset", u"NumberOfLines", u"ByteOffset",
                                                       u"NumberOfBytes"};
// Position i must mean the same number here and in SideDocumentValues; the assertion checks the
// counts, not the order.
static_assert(std::size(kSideDocumentFields) == std::tuple_size_v<SideDocumentValues>);

// Decimal digits as the document writer writes a number.
std::size_t WriteDigits(std::uint64_t value, char16_t* out)
{
    // Digits are gathered last first and turned round below: 305 comes as 5, 0, 3. Twenty places
    // hold the largest 64-bit value, and the loop tests at its end so that 0 gives one digit.
    char16_t digits[20];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    return n;
}

std::u16string Digits(std::uint64_t value)
{
    char16_t digits[20];
    return std::u16string(digits, WriteDigits(value, digits));
}

}  // namespace

SideDocumentKey SideDocumentKeyOf(const ChunkMetadata& chunk, DWORD settingsRevision, bool overScan,
                                  bool twoSourceTypes)
{
    SideDocumentKey key;
    // A new member of ChunkMetadata that differs between chunks of one image has to be cleared
    // below too, or their keys would never be equal.
    key.chunk = chunk;
    // What only the four values and the end of an image take.
    key.chunk.lines = 0;
    key.chunk.bytes = 0;
    key.chunk.linesBefore = 0;
    key.chunk.sideLines = 0;
    key.chunk.sideBytes = 0;
    key.chunk.contentLines = 0;
    key.chunk.mcu = 0;
    key.chunk.engineLines = 0;
    key.chunk.engineValueC = 0;
    key.settingsRevision = settingsRevision;
    key.overScan = overScan;
    key.twoSourceTypes = twoSourceTypes;
    return key;
}

SideDocumentValues SideDocumentValuesOf(const ChunkMetadata& chunk)
{
    const std::uint64_t bytesPerLine = ReportedBytesPerLine(chunk);
    if (IsJPEGWindow(chunk.window)) {
        // JPEG chunks are byte ranges of the image's stream (no lines).
        const std::uint64_t byteOffset = chunk.sideBytes >= chunk.bytes ? chunk.sideBytes - chunk.bytes : 0;
        // With sideBytes 5000 and a chunk of 2000 bytes the offset is 3000, and it fills both
        // LineOffset and ByteOffset.
        return {byteOffset, chunk.lines, byteOffset, chunk.bytes};
    }
    // With 100 lines before, 50 in the chunk and 2550 bytes per line this gives 100, 50, 255000
    // and 127500. The products are taken in 64 bits so that large images do not wrap.
    return {chunk.linesBefore, chunk.lines, std::uint64_t{chunk.linesBefore} * bytesPerLine,
            std::uint64_t{chunk.lines} * bytesPerLine};
}

bool SideDocumentText::Learn(const SideDocumentKey& key, std::u16string_view text, const SideDocumentValues& values)
{
    m_learned = false;
    m_pieces.clear();
    m_fields.clear();
    const std::size_t addressAt = text.find(u"<Address>");
    const std::size_t addressEnd = text.find(u"</Address>");
    if (addressAt == std::u16string_view::npos || addressEnd == std::u16string_view::npos || addressEnd < addressAt)
        return false;
    // Cut from the start of text, so a position in address is the same position in text.
    const std::u16string_view address = text.substr(0, addressEnd);

    struct Span {
        std::size_t at, size, field;
    };
    std::vector<Span> spans;
    for (std::size_t field = 0; field < std::size(kSideDocumentFields); ++field) {
        const std::u16string name(kSideDocumentFields[field]);
        const std::u16string open = u"<" + name + u">";
        const std::size_t at = address.find(open, addressAt);
        if (at == std::u16string_view::npos) {
            // A writer that leaves an element out leaves it out of every
            // chunk; an empty one would not hold a number.
            if (address.find(u"<" + name, addressAt) != std::u16string_view::npos) return false;
            continue;
        }
        if (address.find(u"<" + name, at + 1) != std::u16string_view::npos) return false;
        const std::size_t valueAt = at + open.size();
        const std::u16string close = u"</" + name + u">";
        const std::size_t closeAt = address.find(u'<', valueAt);
        if (closeAt == std::u16string_view::npos || address.substr(closeAt, close.size()) != close) return false;
        // The number found must be exactly the digits Write would produce; 007 for 7 is refused.
        if (address.substr(valueAt, closeAt - valueAt) != Digits(values[field])) return false;
        spans.push_back({valueAt, closeAt - valueAt, field});
    }
    // The document may hold the elements in another order than kSideDocumentFields, and the cuts
    // below need rising positions. Three spans give four pieces, so Write can alternate piece and
    // number.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.at < b.at; });
    std::size_t from = 0;
    for (const Span& span : spans) {
        m_pieces.emplace_back(text.substr(from, span.at - from));
        m_fields.push_back(span.field);
        from = span.at + span.size;
    }
    m_pieces.emplace_back(text.substr(from));
    m_key = key;
    m_learned = true;
    return true;
}

// Measures first and allocates once. The caller owns the BSTR; null means the allocation failed,
// and WriteSideMetaData then generates the document instead.
BSTR SideDocumentText::Write(const SideDocumentValues& values) const
{
    char16_t digits[std::tuple_size_v<SideDocumentValues>][20];
    std::size_t digitCount[std::tuple_size_v<SideDocumentValues>] = {};
    std::size_t length = 0;
    for (const std::u16string& piece : m_pieces) length += piece.size();
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        digitCount[i] = WriteDigits(values[m_fields[i]], digits[i]);
        length += digitCount[i];
    }
    BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (text == nullptr) return nullptr;
    char16_t* out = text;
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        out = std::copy(m_pieces[i].begin(), m_pieces[i].end(), out);
        if (i < m_fields.size()) out = std::copy(digits[i], digits[i] + digitCount[i], out);
    }
    return text;
}
