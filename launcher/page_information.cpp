// The page information: page number and side from the source's extended
// image information, and, when the launcher asks for it, its page record
// with the document and paper counts, the printer text and the barcodes.
#include <cstring>
#include <string>
#include <vector>

#include "launcher/twain_wrap.h"
#include "platform/base/global_memory.h"
#include "platform/com/task_memory.h"
#include "platform/gdi/code_page.h"

namespace {

// The source's own extended-information items and barcode types.
constexpr TW_UINT16 kInfoPageNumberOfSource = 0x8001;
constexpr TW_UINT16 kInfoBarcodeExtra2 = 0x8002;
constexpr TW_UINT16 kInfoBarcodeExtra3 = 0x8003;
constexpr TW_UINT16 kInfoBarcodeFlag = 0x8004;
constexpr TW_UINT16 kInfoBarcodeVersion = 0x8005;
constexpr TW_UINT32 kBarcodeTypeUtf8A = 0x8003;
constexpr TW_UINT32 kBarcodeTypeUtf8B = 0x8004;

// A bit of _AKSCANINFO::AutoBack; when it is set, Value holds the record's address and TPA its
// size in bytes.
constexpr LONG kPageInfoWanted = 0x2000;

// The launcher's page record: 32-bit fields at these byte offsets.
constexpr ULONG kRecordDocument = 0;
constexpr ULONG kRecordPaperCount = 4;
constexpr ULONG kRecordPage = 8;
constexpr ULONG kRecordBackSide = 12;
constexpr ULONG kRecordFrame = 16;
constexpr ULONG kRecordPixelFlavor = 20;
constexpr ULONG kRecordPatchCode = 24;
// End of the part every record must have; the extended part starts at the same offset.
constexpr ULONG kRecordBaseEnd = 28;
constexpr ULONG kRecordChapter = 28;
constexpr ULONG kRecordSourcePage = 32;
constexpr ULONG kRecordPageSize = 36;
constexpr ULONG kRecordSupportedSizes = 40;
constexpr ULONG kRecordOrientation = 44;  // one byte
// The text starts right after the orientation byte, at an odd offset, so it is copied as bytes.
// With the 256 bytes of a TW_STR255 it ends at 301, inside the 304 of the extended part.
constexpr ULONG kRecordPrinterText = 45;  // a TW_STR255 text with its terminator
constexpr ULONG kRecordExtendedEnd = 304;
// Filled in by the launcher before the call: it states which barcode layout is wanted, and 0 or
// less means none.
constexpr ULONG kRecordBarcodeVersion = 304;
// Receives the address of a separately allocated block, not the barcodes themselves.
constexpr ULONG kRecordBarcodeBlock = 308;
constexpr ULONG kRecordBarcodeVersionItem = 312;
constexpr ULONG kRecordBarcodeFlag = 316;
static_assert(kRecordPrinterText + sizeof(TW_STR255) <= kRecordExtendedEnd);

// One extended-information request: the items asked, then the answers.
class ExtInfoRequest {
public:
    // Lays out the buffer as TWAIN expects it: the count, directly followed by one TW_INFO per
    // item. Every entry starts as not supported, so one the source leaves alone reads as
    // unanswered.
    explicit ExtInfoRequest(const std::vector<TW_UINT16>& ids)
        : m_count(static_cast<TW_UINT32>(ids.size())), m_bytes(sizeof(TW_UINT32) + ids.size() * sizeof(TW_INFO))
    {
        std::memcpy(m_bytes.data(), &m_count, sizeof m_count);
        for (size_t i = 0; i < ids.size(); ++i) {
            TW_INFO info{};
            info.InfoID = ids[i];
            info.ReturnCode = TWRC_INFONOTSUPPORTED;
            Put(i, info);
        }
    }
    ~ExtInfoRequest()
    {
        // A text the source handed over and nobody took is freed.
        for (size_t i = 0; i < m_count; ++i) {
            // TakeHandle clears the entry it returns, so a text that was already taken is not
            // freed a second time.
            if (HGLOBAL handle = TakeHandle(i)) GlobalFree(handle);
        }
    }
    ExtInfoRequest(const ExtInfoRequest&) = delete;
    ExtInfoRequest& operator=(const ExtInfoRequest&) = delete;

    // Points into the request's own buffer, so it is valid as long as the request lives. The
    // source writes its answers in place.
    TW_MEMREF Data() { return m_bytes.data(); }
    size_t Count() const { return m_count; }

    bool Answered(size_t i) const { return Get(i).ReturnCode == TWRC_SUCCESS && Get(i).NumItems > 0; }
    // A number item (−1 when the source did not answer it).
    LONG Number(size_t i) const
    {
        // A handle is refused here so that a memory address is never reported as a number.
        if (!Answered(i) || Get(i).ItemType == TWTY_HANDLE) return -1;
        // Keeps the low 32 bits of the item. A source value of 0xFFFFFFFF comes out as -1 and
        // cannot be told from a missing answer; Answered makes that distinction.
        return static_cast<LONG>(static_cast<TW_UINT32>(Get(i).Item));
    }
    // The global block of a text item, taken from the request (the caller
    // frees it); null when there is none.
    HGLOBAL TakeHandle(size_t i)
    {
        TW_INFO info = Get(i);
        if (info.ReturnCode != TWRC_SUCCESS || info.ItemType != TWTY_HANDLE || info.Item == 0) return nullptr;
        const auto handle = reinterpret_cast<HGLOBAL>(info.Item);
        // Clearing the stored item moves ownership to the caller, and the destructor then skips
        // it.
        info.Item = 0;
        Put(i, info);
        return handle;
    }

private:
    TW_INFO Get(size_t i) const
    {
        TW_INFO info{};
        // Entries are copied in and out because the byte buffer does not promise the alignment a
        // TW_INFO needs.
        std::memcpy(&info, m_bytes.data() + sizeof(TW_UINT32) + i * sizeof(TW_INFO), sizeof info);
        return info;
    }
    void Put(size_t i, const TW_INFO& info)
    {
        std::memcpy(m_bytes.data() + sizeof(TW_UINT32) + i * sizeof(TW_INFO), &info, sizeof info);
    }

    TW_UINT32 m_count;
    std::vector<unsigned char> m_bytes;
};

// The bytes of a text block, up to its first zero and never past the block.
std::string TextOf(HGLOBAL handle)
{
    // Takes ownership of the block and frees it even when locking fails, in which case the text is
    // empty. The handle must not be used afterwards.
    std::string text;
    const SIZE_T size = GlobalSize(handle);
    if (const auto* bytes = static_cast<const char*>(GlobalLock(handle))) {
        text.assign(bytes, strnlen(bytes, size));
        GlobalUnlock(handle);
    }
    GlobalFree(handle);
    return text;
}

// UTF-8 (a leading byte-order mark dropped) in the ANSI code page.
std::string AnsiOfUtf8(std::string text)
{
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    // Returned early because MultiByteToWideChar treats a length of 0 as an error.
    if (text.empty()) return text;
    // Both conversions run twice, first without a buffer to learn the length and then to fill it.
    // A failure gives an empty string, which ReadBarcodes drops.
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (units <= 0) return {};
    std::u16string wide(static_cast<size_t>(units), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
    // Characters the ANSI code page lacks are replaced by its default character.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string ansi(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), units, ansi.data(), bytes, nullptr, nullptr);
    return ansi;
}

// The launcher's record as bytes of a known size: every write lands inside.
class PageRecord {
public:
    // Borrows the launcher's memory and never frees it.
    PageRecord(unsigned char* bytes, ULONG size) : m_bytes(bytes), m_size(size) {}
    ULONG Size() const { return m_size; }
    // The end is exclusive: a 32-bit field at offset 300 needs 304 bytes. Writes that do not fit
    // are dropped silently and reads give 0.
    bool Holds(ULONG end) const { return m_bytes != nullptr && end <= m_size; }
    void Put32(ULONG offset, LONG value)
    {
        if (!Holds(offset + 4)) return;
        const auto v = static_cast<ULONG>(value);
        // Stores the lowest byte first, whatever the alignment: 0x0102 becomes 02 01 00 00, and -1
        // becomes four FF bytes.
        for (ULONG i = 0; i < 4; ++i) m_bytes[offset + i] = static_cast<unsigned char>(v >> (8 * i));
    }
    LONG Get32(ULONG offset) const
    {
        if (!Holds(offset + 4)) return 0;
        ULONG v = 0;
        for (ULONG i = 0; i < 4; ++i) v |= static_cast<ULONG>(m_bytes[offset + i]) << (8 * i);
        return static_cast<LONG>(v);
    }
    void Put8(ULONG offset, unsigned char value)
    {
        if (Holds(offset + 1)) m_bytes[offset] = value;
    }
    void PutText(ULONG offset, const std::string& text, ULONG room)
    {
        // The whole field must fit, not just the text at hand. A longer text is cut to room - 1
        // bytes so that the terminator always has its place.
        if (!Holds(offset + room) || room == 0) return;
        const size_t count = std::min<size_t>(text.size(), room - 1);
        std::memcpy(m_bytes + offset, text.data(), count);
        m_bytes[offset + count] = 0;
    }

private:
    unsigned char* m_bytes;
    ULONG m_size;
};

void PutLittle32(std::vector<unsigned char>& block, LONG value)
{
    const auto v = static_cast<ULONG>(value);
    for (ULONG i = 0; i < 4; ++i) block.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A value of -1 means the source gave no answer.
struct Barcode {
    LONG type = -1;
    std::string text;
    LONG x = -1, y = -1, extra3 = -1, extra2 = -1;
};

// The barcodes of the page, asked by kind; texts of the UTF-8 kinds in the
// ANSI code page, empty texts dropped.
std::vector<Barcode> ReadBarcodes(CTWAINSession& session, LONG count, bool detailed)
{
    std::vector<TW_UINT16> ids;
    const TW_UINT16 kinds[] = {TWEI_BARCODETYPE,   TWEI_BARCODETEXT, kInfoBarcodeExtra3,
                               kInfoBarcodeExtra2, TWEI_BARCODEX,    TWEI_BARCODEY};
    const size_t kindCount = detailed ? 6 : 2;
    // Items are grouped by kind, not by barcode. With three barcodes the types are items 0 to 2,
    // the texts 3 to 5 and the first extra values 6 to 8, so kind k of barcode i is item k * n +
    // i.
    for (size_t k = 0; k < kindCount; ++k) ids.insert(ids.end(), static_cast<size_t>(count), kinds[k]);
    ExtInfoRequest request(ids);
    std::vector<Barcode> kept;
    // Any nonzero result is a failure and yields an empty list.
    if (session.GetCustomExtInfo(request.Data()) != 0) return kept;
    const auto n = static_cast<size_t>(count);
    for (size_t i = 0; i < n; ++i) {
        Barcode barcode;
        barcode.type = request.Number(i);
        const HGLOBAL text = request.TakeHandle(n + i);
        // A barcode without a text is left out, so the result can be shorter than the count asked
        // for.
        if (text == nullptr) continue;
        barcode.text = TextOf(text);
        // An unanswered type of -1 becomes 0xFFFFFFFF here and matches none of the kinds below, so
        // its text stays as delivered.
        const auto type = static_cast<TW_UINT32>(barcode.type);
        if (type == TWBT_PDF417 || type == TWBT_QRCODE || type == kBarcodeTypeUtf8A || type == kBarcodeTypeUtf8B)
            barcode.text = AnsiOfUtf8(barcode.text);
        if (barcode.text.empty()) continue;
        if (detailed) {
            barcode.extra3 = request.Number(2 * n + i);
            barcode.extra2 = request.Number(3 * n + i);
            barcode.x = request.Number(4 * n + i);
            barcode.y = request.Number(5 * n + i);
        }
        kept.push_back(std::move(barcode));
    }
    return kept;
}

}  // namespace

// Works in stages set by the record's size: 28 bytes for the base fields, 304 for the extended
// ones and 312 for barcodes. A shorter record gets the stages it has room for. If the source
// refuses the request, pinfo and the record stay unchanged.
void CTWAINwrap::ReadPageInformation(_AKSCANINFO* pinfo)
{
    if (pinfo == nullptr || m_session == nullptr) return;
    CTWAINSession& session = *m_session;
    // Side 2 is the back; any other value, including an unanswered -1, counts as the front. An
    // unanswered page number is stored as -1.
    auto setPage = [pinfo](LONG page, LONG side) {
        pinfo->PagesScanned = page;
        pinfo->ActiveSide = side == 2 ? 1 : 0;
    };
    if ((pinfo->AutoBack & kPageInfoWanted) == 0) {
        ExtInfoRequest request({TWEI_PAGENUMBER, TWEI_PAGESIDE});
        if (session.GetCustomExtInfo(request.Data()) == 0) setPage(request.Number(0), request.Number(1));
        return;
    }
    auto* bytes = PointerFromField<unsigned char>(pinfo->Value);
    // The signed comparison also turns away a negative TPA, which would become a huge size in the
    // cast below. Nothing is asked of the source in that case.
    if (bytes == nullptr || pinfo->TPA < static_cast<LONG>(kRecordBaseEnd)) return;
    PageRecord record(bytes, static_cast<ULONG>(pinfo->TPA));

    // The positions in this list are the indexes used below, from 0 for the document number to 12
    // for the barcode flag. A new item belongs at the end, or the later indexes shift.
    ExtInfoRequest request({TWEI_DOCUMENTNUMBER, TWEI_PAPERCOUNT, TWEI_PAGENUMBER, TWEI_PAGESIDE, TWEI_FRAMENUMBER,
                            TWEI_PIXELFLAVOR, TWEI_PATCHCODE, TWEI_CHAPTERNUMBER, kInfoPageNumberOfSource,
                            TWEI_PRINTERTEXT, TWEI_BARCODECOUNT, kInfoBarcodeVersion, kInfoBarcodeFlag});
    if (session.GetCustomExtInfo(request.Data()) != 0) return;
    const LONG page = request.Number(2);
    setPage(page, request.Number(3));
    record.Put32(kRecordDocument, request.Number(0));
    record.Put32(kRecordPaperCount, request.Number(1));
    record.Put32(kRecordPage, page);
    record.Put32(kRecordBackSide, request.Number(3) == 2 ? 1 : 0);
    record.Put32(kRecordFrame, request.Number(4));
    // The polarity of the page's pixels as the source tells it (vanilla when
    // it does not), so that a reversed page is shown the right way round.
    record.Put32(kRecordPixelFlavor, request.Answered(5) ? request.Number(5) : TWPF_VANILLA);
    record.Put32(kRecordPatchCode, request.Number(6));
    if (!record.Holds(kRecordExtendedEnd)) return;

    record.Put32(kRecordChapter, request.Number(7));
    // Falls back to the standard page number when the source does not know its own item.
    record.Put32(kRecordSourcePage, request.Answered(8) ? request.Number(8) : page);
    record.Put32(kRecordPageSize, static_cast<LONG>(m_pageSize));
    record.Put32(kRecordSupportedSizes, static_cast<LONG>(m_supportedSizes));
    record.Put8(kRecordOrientation, m_orientation != 0 ? 1 : 0);
    if (const HGLOBAL printerText = request.TakeHandle(9))
        record.PutText(kRecordPrinterText, TextOf(printerText), sizeof(TW_STR255));

    if (!record.Holds(kRecordBarcodeBlock + 4)) return;
    // Read from the launcher's record, in contrast to item 11, which is the source's answer and is
    // stored in a field of its own.
    const LONG version = record.Get32(kRecordBarcodeVersion);
    const bool versionAnswered = request.Answered(11);
    if (version > 1) {
        record.Put32(kRecordBarcodeVersionItem, versionAnswered ? request.Number(11) : -1);
        // Three values: 1 for set, 0 for any other answer, -1 for none. In a record that ends at
        // 312 this write and the one before it are dropped.
        record.Put32(kRecordBarcodeFlag, request.Answered(12) ? (request.Number(12) == 1 ? 1 : 0) : -1);
    }
    const LONG count = request.Number(10);
    if (version <= 0 || count <= 0) return;
    // The source's further items are requested only when it answered the version item. Otherwise
    // the four extra values stay -1 but are still written, so the layout depends on the version
    // alone.
    const bool detailed = version > 1 && versionAnswered;
    const std::vector<Barcode> barcodes = ReadBarcodes(session, count, detailed);
    if (barcodes.empty()) return;

    // Layout: version and count, then for each barcode its type, text length, text and terminator,
    // followed by four more numbers above version 1. One barcode "ABC" takes 8 + 4 + 4 + 4 = 20
    // bytes in version 1 and 36 in version 2.
    std::vector<unsigned char> block;
    PutLittle32(block, version);
    PutLittle32(block, static_cast<LONG>(barcodes.size()));
    for (const Barcode& barcode : barcodes) {
        PutLittle32(block, barcode.type);
        // The length includes the terminator, so "ABC" is stored as 4. Texts are not padded, and
        // the numbers after them may be unaligned.
        PutLittle32(block, static_cast<LONG>(barcode.text.size() + 1));
        block.insert(block.end(), barcode.text.begin(), barcode.text.end());
        block.push_back(0);
        if (version > 1) {
            PutLittle32(block, barcode.x);
            PutLittle32(block, barcode.y);
            PutLittle32(block, barcode.extra3);
            PutLittle32(block, barcode.extra2);
        }
    }
    // Allocated with CoTaskMemAlloc because the block outlives this call: nothing here frees it,
    // and the launcher receives its address in the record.
    auto* memory = static_cast<unsigned char*>(CoTaskMemAlloc(block.size()));
    if (memory == nullptr) return;
    std::memcpy(memory, block.data(), block.size());
    record.Put32(kRecordBarcodeBlock, FieldFromPointer(memory));
}
