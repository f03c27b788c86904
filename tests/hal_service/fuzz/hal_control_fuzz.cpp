// libFuzzer target: a HAL scanner object over the fake driver handed
// arbitrary sequences of control words, input texts and VARIANTs of every
// shape a client can send, with arbitrary driver answers, lock and unlock
// calls among them. Whatever the answers, nothing may crash, leak or read
// or write beyond what it was given; the argument rules of the dispatch
// must hold (null arguments, custom words and codes without an action
// never reach the driver, the VARIANTs keep their types except the
// pass-through's output), and each result must be one the HAL answers.
// What a code sends and which VARIANTs its seed carries come from the
// dispatch's table (CPYRHALScannerBase::ControlCodes).
//
// Input: per call a kind byte (control, lock, unlock), then the call's
// fields (ByteReader's layout, see ReadCall). J82_FUZZ_WRITE_SEEDS=<folder>
// writes the seed inputs there and ends.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "driver/api/lld_control_codes.h"
#include "hal/api/hal_control_codes.h"
#include "hal/api/hal_results.h"
#include "hal/service/pyr_hal_scanner.h"
#include "hal/service/pyr_hal_scanner_base.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "tests/common/rasterbuffers/raster_buffers_server.h"
#include "tests/fakes/lld/fake_lld.h"
#include "tests/hal_service/fuzz/fuzz_bytes.h"
#include "tests/hal_service/fuzz/hal_fuzz_setup.h"

namespace {

using hal_fuzz::ByteReader;
using hal_fuzz::ByteWriter;
using hal_fuzz::Require;

// ReadCall takes the kind byte modulo 3, so these values must stay 0 to 2 without a gap.
enum Kind : std::uint8_t { kControl = 0, kLock = 1, kUnlock = 2 };

// The VARIANT shapes a client's call can carry.
enum Shape : std::uint8_t {
    // A shape's position is its number in the input, so reordering changes what existing inputs
    // mean. ReadVariant takes the byte modulo kShapeCount, which is 10: a byte of 13 gives 3, kI8.
    kEmpty,
    kUI4,
    kI4,
    kI8,
    kBstr,
    kByteArray,      // dimensions, lower bound and elements from the input
    kIntArray,       // VT_ARRAY | VT_I4
    kNullByteArray,  // VT_ARRAY | VT_UI1 without an array
    kBool,
    kNullUnknown,
    kShapeCount
};

// Plain data between the input bytes and a real VARIANT. The shape decides which fields count; the
// others keep their defaults and are not written out.
struct VariantSpec {
    std::uint8_t shape = kEmpty;
    std::uint64_t value = 0;
    std::u16string text;
    std::uint8_t dimensions = 1;
    std::int8_t lowerBound = 0;
    // Raw bytes for both array shapes; MakeVariant groups them by four for VT_I4.
    std::vector<std::uint8_t> elements;
};

struct DriverSpec {
    bool succeed = true;
    // Kept apart from the text so that an empty answer and no answer are different cases.
    bool hasXmlOut = false;
    std::u16string xmlOut;
    bool hasError = false;
    std::u16string error;
    std::vector<std::uint8_t> bufOut;
    bool hasSizeOut = false;
    std::uint32_t sizeOut = 0;
};

// Which arguments are null: bits 0 pvBufIn, 1 pvBufOut, 2 pstrXMLOut; bit 3
// the input text is null.
struct CallSpec {
    // A lock uses only lockPid and timeout, an unlock nothing more than its kind, and a control
    // call everything except those two.
    std::uint8_t kind = kControl;
    std::uint32_t word = 0;
    std::uint8_t nulls = 0;
    std::u16string xmlIn;
    VariantSpec in, out;
    DriverSpec driver;
    std::uint32_t lockPid = 0;
    std::uint32_t timeout = 0;
};

// Any bytes decode to a valid spec, since the reader answers zeros past its end and the shape is
// reduced by modulo. WriteVariant must write the same fields in the same order.
VariantSpec ReadVariant(ByteReader& r)
{
    VariantSpec v;
    v.shape = static_cast<std::uint8_t>(r.U8() % kShapeCount);
    switch (v.shape) {
    case kUI4:
    case kI4:
    case kBool: v.value = r.U32(); break;
    case kI8: v.value = r.U64(); break;
    case kBstr: v.text = r.Text(); break;
    case kByteArray:
    case kIntArray:
        // Gives one or two dimensions: 0 becomes 1, 1 becomes 2, 2 becomes 1 again. The writer
        // stores the dimensions less one to match.
        v.dimensions = static_cast<std::uint8_t>(1 + r.U8() % 2);
        // Signed, so that lower bounds below zero occur: 0xFF becomes -1.
        v.lowerBound = static_cast<std::int8_t>(r.U8());
        v.elements = r.Bytes();
        break;
    // The empty and the two null shapes take no bytes beyond the shape itself.
    default: break;
    }
    return v;
}

void WriteVariant(ByteWriter& w, const VariantSpec& v)
{
    w.U8(v.shape);
    switch (v.shape) {
    case kUI4:
    case kI4:
    case kBool: w.U32(static_cast<std::uint32_t>(v.value)); break;
    case kI8: w.U64(v.value); break;
    case kBstr: w.Text(v.text); break;
    case kByteArray:
    case kIntArray:
        w.U8(static_cast<std::uint8_t>(v.dimensions - 1));
        w.U8(static_cast<std::uint8_t>(v.lowerBound));
        w.Bytes(v.elements);
        break;
    default: break;
    }
}

// Reads one call, filling whatever the input no longer holds with zeros and empty texts. WriteCall
// is its mirror; a field added to one and not the other shifts all that follows in the seeds.
CallSpec ReadCall(ByteReader& r)
{
    CallSpec c;
    c.kind = static_cast<std::uint8_t>(r.U8() % 3);
    if (c.kind == kLock) {
        c.lockPid = r.U32();
        c.timeout = r.U32();
        return c;
    }
    if (c.kind == kUnlock) return c;
    c.word = r.U32();
    c.nulls = r.U8();
    c.xmlIn = r.Text();
    c.in = ReadVariant(r);
    c.out = ReadVariant(r);
    const std::uint8_t flags = r.U8();
    // A set bit means failure, so an input that ends early gets a succeeding driver without texts.
    c.driver.succeed = (flags & 1) == 0;
    c.driver.hasXmlOut = (flags & 2) != 0;
    c.driver.hasError = (flags & 4) != 0;
    c.driver.hasSizeOut = (flags & 8) != 0;
    if (c.driver.hasXmlOut) c.driver.xmlOut = r.Text();
    if (c.driver.hasError) c.driver.error = r.Text();
    // Has no flag of its own: an empty buffer is simply a length of 0.
    c.driver.bufOut = r.Bytes();
    if (c.driver.hasSizeOut) c.driver.sizeOut = r.U32();
    return c;
}

void WriteCall(ByteWriter& w, const CallSpec& c)
{
    w.U8(c.kind);
    if (c.kind == kLock) {
        w.U32(c.lockPid).U32(c.timeout);
        return;
    }
    if (c.kind == kUnlock) return;
    w.U32(c.word).U8(c.nulls).Text(c.xmlIn);
    WriteVariant(w, c.in);
    WriteVariant(w, c.out);
    // A failing call with both an output text and an error document, for example, gives 1 + 2 + 4
    // = 7.
    const std::uint8_t flags = static_cast<std::uint8_t>((c.driver.succeed ? 0 : 1) | (c.driver.hasXmlOut ? 2 : 0) |
                                                         (c.driver.hasError ? 4 : 0) | (c.driver.hasSizeOut ? 8 : 0));
    w.U8(flags);
    if (c.driver.hasXmlOut) w.Text(c.driver.xmlOut);
    if (c.driver.hasError) w.Text(c.driver.error);
    w.Bytes(c.driver.bufOut);
    if (c.driver.hasSizeOut) w.U32(c.driver.sizeOut);
}

// The caller owns the result and must release it with VariantClear, which frees the string or
// array allocated here.
VARIANT MakeVariant(const VariantSpec& v)
{
    // Zeroed first, so the two null shapes below need only their type and keep a null pointer.
    VARIANT made{};
    switch (v.shape) {
    case kUI4:
        made.vt = VT_UI4;
        made.ulVal = static_cast<ULONG>(v.value);
        break;
    case kI4:
        made.vt = VT_I4;
        made.lVal = static_cast<LONG>(v.value);
        break;
    case kI8:
        made.vt = VT_I8;
        made.llVal = static_cast<LONGLONG>(v.value);
        break;
    case kBool:
        made.vt = VT_BOOL;
        // Only the lowest bit counts: 2 gives false, 3 gives true.
        made.boolVal = (v.value & 1) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case kBstr:
        made.vt = VT_BSTR;
        // The explicit length keeps zero characters inside the text, which the input can contain.
        made.bstrVal = SysAllocStringLen(v.text.data(), static_cast<UINT>(v.text.size()));
        break;
    case kByteArray:
    case kIntArray: {
        const bool bytes = v.shape == kByteArray;
        const ULONG elementSize = bytes ? 1 : 4;
        // Whole elements only: 7 bytes make one VT_I4 element, and the last 3 bytes are dropped.
        // The second bound of 2 is used only with two dimensions; the array is then twice as large
        // as the bytes copied, so the copy still fits.
        SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(v.elements.size() / elementSize), v.lowerBound}, {2, 0}};
        SAFEARRAY* array = SafeArrayCreate(bytes ? VT_UI1 : VT_I4, v.dimensions, bounds);
        Require(array != nullptr);
        const size_t count = bounds[0].cElements * elementSize;
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (count != 0) std::memcpy(array->pvData, v.elements.data(), count);
        made.vt = static_cast<VARTYPE>(VT_ARRAY | (bytes ? VT_UI1 : VT_I4));
        made.parray = array;
        break;
    }
    case kNullByteArray: made.vt = VT_ARRAY | VT_UI1; break;
    case kNullUnknown: made.vt = VT_UNKNOWN; break;
    default: break;
    }
    return made;
}

// The code's row in the dispatch's table; nullptr beyond it.
const HalControlRow* RowOf(DWORD code)
{
    const std::span<const HalControlRow> rows = CPYRHALScannerBase::ControlCodes();
    return code < rows.size() ? &rows[code] : nullptr;
}

// The results common to ordinary codes. RunControl lets E_ACCESSDENIED through for the help
// extraction alone and skips this check for the three raster memory codes.
bool IsHalResult(HRESULT hr)
{
    return hr == S_OK || hr == kHalDriverFailed || hr == kHalInUse || hr == E_FAIL || hr == E_NOTIMPL ||
           hr == E_INVALIDARG || hr == E_OUTOFMEMORY;
}

// Scripts the driver, makes one raw_Control call and checks the outcome against the dispatch's
// rules. The order of the checks follows the precedence of the rules: null arguments, then custom
// words, then the code's table row.
void RunControl(CPYRHALScanner& scanner, const CallSpec& c)
{
    fake_lld::ControlAnswer answer;
    answer.succeed = c.driver.succeed;
    if (c.driver.hasXmlOut) answer.xmlOut = c.driver.xmlOut;
    if (c.driver.hasError) answer.error = c.driver.error;
    answer.bufOut = c.driver.bufOut;
    if (c.driver.hasSizeOut) answer.sizeOut = c.driver.sizeOut;
    // A default answer serves whichever driver code the HAL chooses to send, so the input need not
    // know it.
    fake_lld::SetDefaultAnswer(answer);
    // The number of driver calls taken below must belong to this call alone.
    fake_lld::ClearCalls();

    VARIANT in = MakeVariant(c.in);
    VARIANT out = MakeVariant(c.out);
    // Noted before the call, which gets pointers to both VARIANTs and could change them.
    const VARTYPE inType = in.vt;
    const VARTYPE outType = out.vt;
    BSTR xmlIn = (c.nulls & 8) != 0 ? nullptr : SysAllocStringLen(c.xmlIn.data(), static_cast<UINT>(c.xmlIn.size()));
    BSTR xmlOut = nullptr;
    // The mask leaves out bit 3, so a null input text is not treated as a null argument and the
    // ordinary rules apply to it.
    const bool nullArgument = (c.nulls & 7) != 0;
    const HRESULT hr = scanner.raw_Control(static_cast<LONG>(c.word), xmlIn, (c.nulls & 4) != 0 ? nullptr : &xmlOut,
                                           (c.nulls & 1) != 0 ? nullptr : &in, (c.nulls & 2) != 0 ? nullptr : &out);
    const size_t driverCalls = fake_lld::ControlCalls().size();
    const DWORD code = c.word & 0xFF;
    if (nullArgument) {
        // Comes before the custom word check: word 0x80000003 with a null argument must answer
        // E_FAIL, not E_NOTIMPL.
        Require(hr == E_FAIL && driverCalls == 0);
    } else if (static_cast<LONG>(c.word) < 0) {
        // Custom words are those with the top bit set, which makes the LONG negative.
        Require(hr == E_NOTIMPL && driverCalls == 0);
    } else {
        // Codes without a driver code never call the driver (the raster
        // blocks' own aside), and codes without an action answer S_OK.
        const HalControlRow* row = RowOf(code);
        const bool sendsNothing = row == nullptr || row->driverCode == 0;
        if (sendsNothing && code != PYRHAL_CC_ALLOCATE_RBLOCKS) Require(driverCalls == 0);
        // A code with a handler may answer something else even if it has no driver code, so S_OK
        // is demanded only where there is neither.
        if (sendsNothing && (row == nullptr || row->handler == nullptr)) Require(hr == S_OK);
        if (code != PYRHAL_CC_ALLOCATE_RBLOCKS && code != PYRHAL_CC_ALLOCATEVBUFF && code != PYRHAL_CC_RELEASEVBUFF)
            Require(IsHalResult(hr) || (code == PYRHAL_CC_EXTRACT_HELP && hr == E_ACCESSDENIED));
        // The input VARIANT is the client's; only the pass-through's output
        // may change its type, and only into a byte array.
        Require(in.vt == inType);
        if (code == PYRHAL_CC_PASS_THROUGH && out.vt != outType) {
            // A changed type is accepted only as a real one-dimensional byte array, not a null
            // one.
            Require(out.vt == (VT_ARRAY | VT_UI1) && out.parray != nullptr && out.parray->cDims == 1);
        } else {
            Require(out.vt == outType);
        }
    }
    SysFreeString(xmlIn);
    SysFreeString(xmlOut);
    // Released only after the type checks, because VariantClear resets the type. For the output
    // this frees whatever the call left there, replaced or not.
    VariantClear(&in);
    VariantClear(&out);
}

hal_fuzz::CountingParent g_parent;

// Encodes the seeds with WriteCall, the same layout ReadCall decodes: one file per control code,
// then a failed open, a locked session and a custom word.
void WriteSeeds(const std::string& folder)
{
    // Gives every seed call a succeeding driver with a small document and a four-byte buffer; the
    // failing open below changes its own copy.
    auto control = [](DWORD word, VariantSpec in = {}, VariantSpec out = {}, std::u16string xml = u"") {
        CallSpec c;
        c.word = word;
        c.xmlIn = std::move(xml);
        c.in = std::move(in);
        c.out = std::move(out);
        c.driver.hasXmlOut = true;
        c.driver.xmlOut = u"<Info><Model>J82</Model></Info>";
        c.driver.bufOut = {1, 0, 0, 0};
        return c;
    };
    VariantSpec ui4;
    ui4.shape = kUI4;
    // The lock below uses the same number, so the process set by setPid is also the one that
    // locks.
    ui4.value = 4242;
    VariantSpec i4 = ui4;
    i4.shape = kI4;
    VariantSpec i8;
    i8.shape = kI8;
    i8.value = 0x0102030405060708ull;
    VariantSpec bytes;
    bytes.shape = kByteArray;
    bytes.elements = {'A', 'B', 'C'};
    CallSpec lock;
    lock.kind = kLock;
    lock.lockPid = 4242;
    lock.timeout = 5000;
    CallSpec unlock;
    unlock.kind = kUnlock;
    const CallSpec setPid = control(PYRHAL_CC_SET_PROCESS_ID, ui4);
    const CallSpec open = control(PYRHAL_CC_OPEN);

    auto write = [&](const std::string& name, const std::vector<CallSpec>& calls) {
        ByteWriter w;
        for (const CallSpec& c : calls) WriteCall(w, c);
        hal_fuzz::WriteSeed(folder, name, w.Data());
    };
    // The inclusive bound also seeds the code equal to the count. Where RowOf finds no row, the
    // arguments are taken as None.
    for (DWORD code = 0; code <= kHalControlCodeCount; ++code) {
        // The VARIANTs of the row's argument shape, the texts the code reads.
        VariantSpec in, out;
        std::u16string xml;
        const HalControlRow* row = RowOf(code);
        switch (row != nullptr ? row->args : HalControlArgs::None) {
        case HalControlArgs::None:
        // A VariantIn row gets an empty VARIANT here, the same as a row without arguments.
        case HalControlArgs::VariantIn: break;
        case HalControlArgs::DwordIn:
        case HalControlArgs::OptionalDwordIn: in = ui4; break;
        case HalControlArgs::DwordOut: out = i4; break;
        case HalControlArgs::DwordInOut:
            in = ui4;
            out = ui4;
            break;
        case HalControlArgs::I8In: in = i8; break;
        case HalControlArgs::ByteArrayIn:
        case HalControlArgs::OptionalByteArrayIn: in = bytes; break;
        }
        switch (code) {
        case PYRHAL_CC_PASS_THROUGH: xml = u"0x00000001 0x00000000 0x00000010 "; break;
        case PYRHAL_CC_ALLOCATE_RBLOCKS:
            xml = u"<Allocate><MemSize>65536</MemSize><BlockSize>8192</BlockSize></Allocate>";
            break;
        case PYRHAL_CC_ALLOCATEVBUFF:
        case PYRHAL_CC_RELEASEVBUFF:
            xml = u"<Parameters><MMFName>Raster</MMFName><ReqSize>4096</ReqSize></Parameters>";
            break;
        case PYRHAL_CC_EXTRACT_HELP: xml = u"<Parameters><Src>a.chm</Src><Dst>C:\\help</Dst></Parameters>"; break;
        case PYRHAL_CC_SET_CURRENT: xml = u"<Settings/>"; break;
        default: break;
        }
        // The added bit lies above the low byte and below the sign: code 5 becomes 0x00010005,
        // which RunControl still reads as code 5 and not as a custom word.
        CallSpec call = control(code | 0x00010000u, in, out, xml);
        write("code-" + std::to_string(code), {setPid, open, call});
    }
    CallSpec failedOpen = open;
    failedOpen.driver.succeed = false;
    failedOpen.driver.hasError = true;
    failedOpen.driver.error = fake_lld::ErrorDocument(0x8008);
    write("open-in-use", {setPid, failedOpen});
    // The status is read between lock and unlock. These six calls stay within the limit of eight
    // that are run per input.
    write("lock-read-unlock-close",
          {setPid, open, lock, control(PYRHAL_CC_STATUS, {}, i4), unlock, control(PYRHAL_CC_CLOSE)});
    write("custom-word", {control(0x80000003u)});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Writing seeds needs neither the fake driver nor the raster components, so it ends the
    // process before they are set up.
    if (const std::string folder = hal_fuzz::SeedFolder(); !folder.empty()) {
        WriteSeeds(folder);
        std::exit(0);
    }
    hal_fuzz::PrepareRootWithFakeDriver();
    // The real raster-buffer components, for the raster-block manager.
    static j82test::RasterBuffersServer server;
    // The server is static because the inputs run after this function has returned and still need
    // its registration.
    Require(server.Registered() == S_OK);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Clears what the previous input left in the fake driver, so that a finding depends on its own
    // input alone.
    fake_lld::Reset();
    ByteReader reader(data, size);
    {
        // A new object per input, in a scope of its own: it must be gone before the load count is
        // checked after the block.
        auto scanner = std::make_unique<CPYRHALScanner>(&g_parent, hal_fuzz::kSymbolicName, u"J82LD.dll", u"", false);
        // At most eight calls bound the time per input; bytes after them are ignored. The end is
        // tested only between calls, so a call cut short still runs, completed with zeros.
        for (int i = 0; i < 8 && !reader.AtEnd(); ++i) {
            const CallSpec call = ReadCall(reader);
            if (call.kind == kControl) {
                RunControl(*scanner, call);
            } else if (call.kind == kLock) {
                // The -1 shows whether the call wrote the status: it must become 0 unless the
                // arguments were refused.
                LONG status = -1;
                const HRESULT hr = scanner->raw_LockScanner(static_cast<LONG>(call.lockPid), &status, call.timeout);
                Require(hr == S_OK || hr == E_FAIL || hr == E_INVALIDARG || hr == kHalInUse);
                Require(status == 0 || hr == E_INVALIDARG);
            } else {
                LONG status = -1;
                const HRESULT hr = scanner->raw_UnlockScanner(&status);
                // Unlike the lock, an unlock must set the status to 0 whatever its result, even
                // when no lock came before it.
                Require((hr == S_OK || hr == E_FAIL) && status == 0);
            }
        }
    }
    // The object's end unloads the driver.
    Require(fake_lld::LoadedCount() == 1);
    return 0;
}
