// AKJ82's type library, read back from the module's file: the launcher's
// records laid out as the adapter lays them out (232 bytes of scan
// information), its enumerations with the adapter's values, the interface
// with its slots and parameter directions, and the class.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "launcher/ak_scan_types.h"
#include "platform/base/wide_string.h"
#include "platform/com/atl/com_ptr.h"
#include "platform/com/guid.h"
#include "platform/com/type_info.h"
#include "tests/common/program_folder.h"

namespace {

// Loads the library afresh for each test. Type finds a description by name, and Variables turns a
// record or an enumeration into a map that can be compared whole.
class AdapterTypeLibrary : public testing::Test {
protected:
    void SetUp() override
    {
        const std::u16string path = platform::Widen(j82test::ProgramFolder() + "/AKJ82.so");
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use m_library
        // without checking it.
        ASSERT_EQ(LoadTypeLib(path.c_str(), &m_library.p), S_OK);
    }
    CComPtr<ITypeInfo> Type(const char16_t* name)
    {
        CComPtr<ITypeInfo> found;
        // FindName takes a writable buffer, so the literal is copied first.
        std::u16string text(name);
        MEMBERID member = 0;
        // The count goes in as the room for matches and comes back as the number found; anything
        // but 1 means the name is missing.
        USHORT count = 1;
        EXPECT_EQ(m_library->FindName(text.data(), 0, &found.p, &member, &count), S_OK);
        EXPECT_EQ(count, 1) << platform::Narrow(name);
        return found;
    }
    // Each variable's name and its offset (records) or value (enumerations).
    static std::map<std::string, LONG> Variables(ITypeInfo* info, ULONG* size)
    {
        std::map<std::string, LONG> found;
        TYPEATTR* attributes = nullptr;
        EXPECT_EQ(info->GetTypeAttr(&attributes), S_OK);
        // The kind is read once and decides below which member of each variable's description
        // holds the number.
        const bool record = attributes->typekind == TKIND_RECORD;
        *size = attributes->cbSizeInstance;
        for (UINT i = 0; i < attributes->cVars; ++i) {
            VARDESC* variable = nullptr;
            EXPECT_EQ(info->GetVarDesc(i, &variable), S_OK);
            BSTR name = nullptr;
            UINT names = 0;
            info->GetNames(variable->memid, &name, 1, &names);
            // The offset and the constant's pointer share a union in VARDESC, so only the member
            // that fits the kind may be read. Keying by name also means that two entries with one
            // name would collapse and lower the map's size.
            found[platform::Narrow(name)] = record ? static_cast<LONG>(variable->oInst) : variable->lpvarValue->lVal;
            // The caller owns the name string and must free it, while the description goes back to
            // the type info that gave it.
            SysFreeString(name);
            info->ReleaseVarDesc(variable);
        }
        // Released only after the loop, which still needs cVars.
        info->ReleaseTypeAttr(attributes);
        return found;
    }
    CComPtr<ITypeLib> m_library;
};

// Expands to a name and offset pair for a map initializer. The offset comes from the launcher's
// own struct as compiled here, so comparing it with the library's number checks one layout against
// the other.
#define FIELD(record, name)                                \
    {                                                      \
#name, static_cast < LONG>(offsetof(record, name)) \
    }

// Comparing whole maps fails for a field that is missing on either side, renamed or moved, so a
// new field has to be added to the struct, the library and this list together.
TEST_F(AdapterTypeLibrary, TheRecordsHaveTheAdaptersLayout)
{
    TLIBATTR* attributes = nullptr;
    ASSERT_EQ(m_library->GetLibAttr(&attributes), S_OK);
    EXPECT_TRUE(
        IsEqualGUID(attributes->guid, {0x9506DBC5, 0xE5F8, 0x4644, {0x83, 0xD3, 0x1B, 0x99, 0x66, 0x3F, 0xF2, 0x9C}}));
    EXPECT_EQ(attributes->wMajorVerNum, 1);
    EXPECT_EQ(attributes->syskind, SYS_WIN32);
    m_library->ReleaseTLibAttr(attributes);
    BSTR help = nullptr;
    // Member -1 asks for the documentation of the library itself rather than of one of its types;
    // the null arguments are the parts not wanted.
    ASSERT_EQ(m_library->GetDocumentation(-1, nullptr, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::u16string(help), u"J82AK4HAL 1.0 Type Library");
    SysFreeString(help);

    const std::map<std::string, LONG> info = {
        FIELD(_AKSCANINFO, Flatbed),
        FIELD(_AKSCANINFO, Sheetfed),
        FIELD(_AKSCANINFO, ADF),
        FIELD(_AKSCANINFO, TPA),
        FIELD(_AKSCANINFO, Endorser),
        FIELD(_AKSCANINFO, OpticalXResolution),
        FIELD(_AKSCANINFO, OpticalYResolution),
        FIELD(_AKSCANINFO, MaxBitDepthPerPixel),
        FIELD(_AKSCANINFO, BedWidth),
        FIELD(_AKSCANINFO, BedHeight),
        FIELD(_AKSCANINFO, ADFBedWidth),
        FIELD(_AKSCANINFO, ADFBedHeight),
        FIELD(_AKSCANINFO, ADFMaxPages),
        FIELD(_AKSCANINFO, SupportedCompressionType),
        FIELD(_AKSCANINFO, SupportedDataTypes),
        FIELD(_AKSCANINFO, WidthPixels),
        FIELD(_AKSCANINFO, WidthBytes),
        FIELD(_AKSCANINFO, Lines),
        FIELD(_AKSCANINFO, DataType),
        FIELD(_AKSCANINFO, PixelBits),
        FIELD(_AKSCANINFO, Intensity),
        FIELD(_AKSCANINFO, Contrast),
        FIELD(_AKSCANINFO, Threshold),
        FIELD(_AKSCANINFO, Xresolution),
        FIELD(_AKSCANINFO, Yresolution),
        FIELD(_AKSCANINFO, RedGamma),
        FIELD(_AKSCANINFO, GreenGamma),
        FIELD(_AKSCANINFO, BlueGamma),
        FIELD(_AKSCANINFO, Window),
        FIELD(_AKSCANINFO, ToneMapParams),
        FIELD(_AKSCANINFO, ScanHardware),
        FIELD(_AKSCANINFO, Duplex),
        FIELD(_AKSCANINFO, ColorDropOut),
        FIELD(_AKSCANINFO, Negative),
        FIELD(_AKSCANINFO, Mirror),
        FIELD(_AKSCANINFO, AutoBack),
        FIELD(_AKSCANINFO, ScanDirection),
        FIELD(_AKSCANINFO, Demoire),
        FIELD(_AKSCANINFO, ToneMap),
        FIELD(_AKSCANINFO, Compression),
        FIELD(_AKSCANINFO, RawDataFormat),
        FIELD(_AKSCANINFO, RawPixelOrder),
        FIELD(_AKSCANINFO, bNeedDataAlignment),
        FIELD(_AKSCANINFO, DelayBetweenRead),
        FIELD(_AKSCANINFO, MaxBufferSize),
        FIELD(_AKSCANINFO, Value),
        FIELD(_AKSCANINFO, LinesScanned),
        FIELD(_AKSCANINFO, PagesScanned),
        FIELD(_AKSCANINFO, ActiveSide),
    };
    ULONG size = 0;
    // Variables also fills size, which the next check reads, so the order of these two statements
    // matters.
    EXPECT_EQ(Variables(Type(u"_AKSCANINFO"), &size), info);
    EXPECT_EQ(size, 232u);
    // The layout's own figures, as the launcher reads them.
    EXPECT_EQ(info.at("Window"), 112);
    // Window takes 16 bytes (112 + 16 = 128) and ToneMapParams 28 (128 + 28 = 156), the sizes
    // checked for the two nested records below. ActiveSide, four bytes at 228, ends the record at
    // 232. Literal numbers catch a change made to the struct and the library alike, which the map
    // comparison would let through.
    EXPECT_EQ(info.at("ToneMapParams"), 128);
    EXPECT_EQ(info.at("ScanHardware"), 156);
    EXPECT_EQ(info.at("ActiveSide"), 228);

    EXPECT_EQ(Variables(Type(u"_AKSCANWINDOW"), &size),
              (std::map<std::string, LONG>{FIELD(_AKSCANWINDOW, xPos), FIELD(_AKSCANWINDOW, yPos),
                                           FIELD(_AKSCANWINDOW, xExtent), FIELD(_AKSCANWINDOW, yExtent)}));
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(Variables(Type(u"_AKCLRPRCSS"), &size),
              (std::map<std::string, LONG>{FIELD(_AKCLRPRCSS, Saturation), FIELD(_AKCLRPRCSS, Sharpen),
                                           FIELD(_AKCLRPRCSS, Hue), FIELD(_AKCLRPRCSS, RedGamma),
                                           FIELD(_AKCLRPRCSS, GreenGamma), FIELD(_AKCLRPRCSS, BlueGamma),
                                           FIELD(_AKCLRPRCSS, GreyGamma)}));
    EXPECT_EQ(size, 28u);

    // A field's type names the record or enumeration it is.
    CComPtr<ITypeInfo> scanInfo = Type(u"_AKSCANINFO");
    VARDESC* window = nullptr;
    // Variables are indexed from zero in declaration order; 28 four-byte fields come before
    // Window, which also gives its offset of 112.
    ASSERT_EQ(scanInfo->GetVarDesc(28, &window), S_OK);
    // The hreftype member is meaningful only for VT_USERDEFINED, so this has to hold before the
    // reference is followed.
    ASSERT_EQ(window->elemdescVar.tdesc.vt, VT_USERDEFINED);
    CComPtr<ITypeInfo> windowType;
    // A reference handle belongs to the type info it was read from, so scanInfo must be the one to
    // resolve it.
    ASSERT_EQ(scanInfo->GetRefTypeInfo(window->elemdescVar.tdesc.hreftype, &windowType.p), S_OK);
    BSTR name = nullptr;
    // MEMBERID_NIL asks for the name of the type itself.
    windowType->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::u16string(name), u"_AKSCANWINDOW");
    SysFreeString(name);
    scanInfo->ReleaseVarDesc(window);
}

TEST_F(AdapterTypeLibrary, TheEnumerationsHoldTheAdaptersValues)
{
    // The count covers the whole enumeration while the samples pin a few of its values. They are
    // unsigned because some, such as 0xC0000000, do not fit in a LONG.
    struct Expected {
        const char16_t* enumeration;
        size_t count;
        std::vector<std::pair<std::string, ULONG>> samples;
    };
    // Names may share a value: AKHARDWARE_STATUS_DRIVERBUSY is expected to equal
    // AKHARDWARE_STATUS_DFDRECONFIG. The counts are therefore of names, not of distinct values.
    const Expected expected[] = {
        {u"_AKSCANMODE",
         29,
         {{"AKSCANMODE_BITONAL", AKSCANMODE_BITONAL},
          {"AKSCANMODE_SUPPORT_READ_BCKG", AKSCANMODE_SUPPORT_READ_BCKG},
          {"AKSCANMODE_SUPPORT_PYR_FLB_PRGSVIEW", AKSCANMODE_SUPPORT_PYR_FLB_PRGSVIEW}}},
        {u"_AKSCANHRDW", 5, {{"AKSCANHRDW_UNKNOWN", 0}, {"AKSCANHRDW_TRANSPARANCY", AKSCANHRDW_TRANSPARANCY}}},
        {u"_AKSCANCOMMAND",
         94,
         {{"AKSCAN_INITIALIZE", 0x2301000},
          {"AKSCAN_CANCELSCAN", AKSCAN_CANCELSCAN},
          {"AKSCAN_GET_SCANNER_TYPE", 0x230105D}}},
        {u"_AKSTATUS",
         66,
         {{"AKHARDWARE_STATUS_FAIL", 0xC0000000u},
          {"AKHARDWARE_STATUS_DRIVERBUSY", AKHARDWARE_STATUS_DFDRECONFIG},
          {"AKHARDWARE_STATUS_SYSTEMSTART", 0xFFFFFFFFu},
          {"AKHARDWARE_STATUS_BUTTON07", 0x8000000},
          {"AKHARDWARE_STATUS_EVENT0A", 0x40000},
          {"AKHARDWARE_STATUS_CAL_INPROGRESS", 0xFE00000}}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(platform::Narrow(e.enumeration));
        ULONG size = 0;
        const std::map<std::string, LONG> values = Variables(Type(e.enumeration), &size);
        EXPECT_EQ(values.size(), e.count);
        EXPECT_EQ(size, 4u);
        for (const auto& [name, value] : e.samples) {
            // Checked fatally first, because at() would throw for a missing name.
            ASSERT_TRUE(values.count(name)) << name;
            // The library's values are read as signed, so 0xFFFFFFFF arrives as -1 and the cast
            // brings back its unsigned form.
            EXPECT_EQ(static_cast<ULONG>(values.at(name)), value) << name;
        }
    }
    // Every command value is consecutive.
    ULONG size = 0;
    std::vector<LONG> commands;
    for (const auto& [name, value] : Variables(Type(u"_AKSCANCOMMAND"), &size)) commands.push_back(value);
    // The map iterates in name order, so the values must be sorted before they are compared by
    // position.
    std::sort(commands.begin(), commands.end());
    // A gap or a duplicate shifts a later value off its position. With the 94 commands counted
    // above, the last is 0x2301000 + 93 = 0x230105D.
    for (size_t i = 0; i < commands.size(); ++i) EXPECT_EQ(commands[i], static_cast<LONG>(0x2301000 + i));
}

TEST_F(AdapterTypeLibrary, TheInterfaceHasItsSlotsAndTheClassNamesIt)
{
    CComPtr<ITypeInfo> hardware = Type(u"IHardwareInterface");
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(hardware->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->typekind, TKIND_INTERFACE);  // not dual
    EXPECT_EQ(attributes->cFuncs, 17);
    // cFuncs counts the interface's own 17 methods, while the table size also includes the three
    // inherited from IUnknown, hence 20 pointers.
    EXPECT_EQ(attributes->cbSizeVft, 20 * sizeof(void*));
    hardware->ReleaseTypeAttr(attributes);
    // The directions list each parameter in order, with the return value as the last one, flagged
    // both out and retval.
    struct Slot {
        UINT index;
        const char16_t* name;
        INVOKEKIND kind;
        std::vector<USHORT> directions;
    };
    const Slot slots[] = {
        {0, u"HasISISSupport", INVOKE_PROPERTYGET, {PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}},
        {7, u"GetPresentation", INVOKE_FUNC, {PARAMFLAG_FIN, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}},
        {10,
         u"ScanCommand",
         INVOKE_FUNC,
         {PARAMFLAG_FIN, PARAMFLAG_FIN | PARAMFLAG_FOUT, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}},
        {11,
         u"Scan",
         INVOKE_FUNC,
         {PARAMFLAG_FIN, PARAMFLAG_FIN | PARAMFLAG_FOUT, PARAMFLAG_FIN, PARAMFLAG_FIN | PARAMFLAG_FOUT,
          PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}},
        {12, u"GetLastError", INVOKE_FUNC, {PARAMFLAG_FOUT, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}},
        {16, u"GetDevicePoperties", INVOKE_FUNC, {PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}},
    };
    for (const Slot& slot : slots) {
        SCOPED_TRACE(platform::Narrow(slot.name));
        FUNCDESC* function = nullptr;
        ASSERT_EQ(hardware->GetFuncDesc(slot.index, &function), S_OK);
        // The index starts after the three IUnknown slots, so ScanCommand at index 10 sits in slot
        // 13, at byte 104 with 8-byte pointers.
        EXPECT_EQ(function->oVft, static_cast<SHORT>((3 + slot.index) * sizeof(void*)));
        EXPECT_EQ(function->invkind, slot.kind);
        // Fatal, because the loop below indexes the parameter array by the expected count.
        ASSERT_EQ(function->cParams, static_cast<SHORT>(slot.directions.size()));
        for (size_t p = 0; p < slot.directions.size(); ++p)
            EXPECT_EQ(function->lprgelemdescParam[p].paramdesc.wParamFlags, slot.directions[p]) << p;
        BSTR name = nullptr;
        hardware->GetDocumentation(function->memid, &name, nullptr, nullptr, nullptr);
        EXPECT_EQ(std::u16string(name), slot.name);
        SysFreeString(name);
        hardware->ReleaseFuncDesc(function);
    }
    // The multi-function button's help text is its own.
    FUNCDESC* button = nullptr;
    ASSERT_EQ(hardware->GetFuncDesc(13, &button), S_OK);
    BSTR help = nullptr;
    hardware->GetDocumentation(button->memid, nullptr, &help, nullptr, nullptr);
    EXPECT_EQ(std::u16string(help), u"HasMultiFunctionButton");
    SysFreeString(help);
    hardware->ReleaseFuncDesc(button);

    CComPtr<ITypeInfo> scanner;
    // The class is found by its identifier, not its name, so a changed GUID fails here.
    ASSERT_EQ(m_library->GetTypeInfoOfGuid(
                  {0x72387F00, 0x6A2E, 0x4E02, {0x80, 0x9F, 0xA1, 0xF5, 0x8B, 0x57, 0xF3, 0x90}}, &scanner.p),
              S_OK);
    HREFTYPE reference = 0;
    INT flags = 0;
    // An implemented interface is reached in two steps: its index gives a reference handle, and
    // the class's type info resolves that handle.
    ASSERT_EQ(scanner->GetRefTypeOfImplType(0, &reference), S_OK);
    EXPECT_EQ(scanner->GetImplTypeFlags(0, &flags), S_OK);
    // Equality, not a bit test: the interface must be the default and carry no other flag, such as
    // source.
    EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
    CComPtr<ITypeInfo> implemented;
    ASSERT_EQ(scanner->GetRefTypeInfo(reference, &implemented.p), S_OK);
    // Compares pointers, so the library must hand out the same object for a type whether it is
    // found by name or through a reference.
    EXPECT_EQ(implemented.p, hardware.p);
}

}  // namespace
