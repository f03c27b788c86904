/*
 * Gives HAL scanner tests their surroundings and their input data. SetUp enters a COM apartment,
 * resets the fake driver and installs it; a test then makes a scanner, queues read steps built by
 * Chunk or FailedRead, and brings the scanner to the locked state with OpenAndLock. TearDown
 * checks that the driver was unloaded before it leaves the apartment.
 */
#include "tests/hal_service/hal_fixture.h"

#include <cstring>
#include <filesystem>

#include "platform/com/apartments.h"
#include "platform/files/private_profile.h"
#include "platform/files/windows_path.h"
#include "platform/services/console_session.h"
#include "support/utilities/program_folders.h"
#include "tests/common/program_folder.h"

namespace j82test {

void WriteMirrorSwitch(int value)
{
    std::u16string folder;
    ASSERT_TRUE(GetProgramFilesX86Folder(u"J82", folder));
    // The profile write creates a missing file but not a missing folder.
    std::filesystem::create_directories(platform::HostPathOf(folder));
    const std::u16string text = platform::Widen(std::to_string(value));
    ASSERT_TRUE(WritePrivateProfileStringW(u"HAL", u"UpdateCountersInRegistry", text.c_str(),
                                           (folder + u"HWProps.ini").c_str()));
}

void HalScannerTest::SetUp()
{
    // The service's COM thread is a single-threaded apartment.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    fake_lld::Reset();
    InstallModule(fake_lld::kDriver, DriverFolderPath(), fake_lld::kDriverInstalledName);
}

void HalScannerTest::TearDown()
{
    // No object may leave the driver loaded.
    EXPECT_EQ(fake_lld::LoadedCount(), 0);
    // Balances CoInitializeEx in SetUp; the check above is an EXPECT, which goes on after a
    // failure, so this call is still reached.
    CoUninitialize();
}

std::unique_ptr<CPYRHALScanner> HalScannerTest::MakeScanner(bool internal)
{
    // The scanner gets the address of a fixture member, so it must not outlive the fixture.
    return std::make_unique<CPYRHALScanner>(&m_parent, kSymbolicName, u"J82LD.dll", u"", internal);
}

HRESULT HalScannerTest::Control(IPYRHALScannerBase& scanner, LONG code, const char16_t* xmlIn, BSTR* xmlOut,
                                VARIANT* in, VARIANT* out)
{
    // The local variables stand in for arguments the caller left null. Only they are freed below:
    // what arrives in a caller's xmlOut or out is the caller's to free.
    BSTR input = xmlIn != nullptr ? SysAllocString(xmlIn) : nullptr;
    BSTR ownOut = nullptr;
    VARIANT ownIn{};
    VARIANT ownOutVariant{};
    const HRESULT hr = scanner.raw_Control(code, input, xmlOut != nullptr ? xmlOut : &ownOut,
                                           in != nullptr ? in : &ownIn, out != nullptr ? out : &ownOutVariant);
    SysFreeString(input);
    SysFreeString(ownOut);
    VariantClear(&ownOutVariant);
    return hr;
}

void HalScannerTest::OpenAndLock(IPYRHALScannerBase& scanner, DWORD processId)
{
    VARIANT pid = Dword(processId);
    // The process id set here is the one the lock is requested with below.
    ASSERT_EQ(Control(scanner, PYRHAL_CC_SET_PROCESS_ID, nullptr, nullptr, &pid), S_OK);
    ASSERT_EQ(Control(scanner, PYRHAL_CC_OPEN), S_OK);
    LONG status = -1;
    ASSERT_EQ(scanner.raw_LockScanner(static_cast<LONG>(processId), &status, 5000), S_OK);
}

std::u16string MetaDocument(const ChunkMeta& m)
{
    auto n = [](int v) { return platform::Widen(std::to_string(v)); };
    std::u16string address = u"<Address><ScanMode>" + std::u16string(m.scanMode) + u"</ScanMode><Side>" + m.side +
                             u"</Side><Page>" + n(m.page) + u"</Page><Image>" + n(m.image) + u"</Image><LineOffset>" +
                             n(m.lineOffset) + u"</LineOffset><NumberOfLines>" + n(m.numberOfLines) +
                             u"</NumberOfLines>";
    // Zero leaves the element out altogether instead of writing a 0.
    if (m.linesPerSide != 0) address += u"<LinesPerSide>" + n(m.linesPerSide) + u"</LinesPerSide>";
    address +=
        u"<SideOrder>0</SideOrder><ImageFromTheStream>" + n(m.imageFromTheStream) + u"</ImageFromTheStream></Address>";
    return u"<Result>" + address + u"<Format><Compression>" + m.compression +
           u"</Compression><Pixels>RGB</Pixels><Interleave>Pixel</Interleave><LineOrder>TopDown</LineOrder>"
           u"<PixelOrder>LeftRight</PixelOrder><PixelGender>BlackIsZero</PixelGender><BitOrder>MSBFirst</BitOrder>"
           u"<Alignment>1</Alignment><BytesPerLine>" +
           n(m.bytesPerLine) + u"</BytesPerLine><BitsPerPixel>" + n(m.bitsPerPixel) +
           u"</BitsPerPixel></Format><ImageDimensions><Left>0</Left><Top>0</Top><Width>" + n(m.width) +
           u"</Width><Length>1000</Length></ImageDimensions><Resolutions><X>300</X><Y>200</Y></Resolutions></Result>";
}

fake_lld::ReadStep Chunk(size_t bytes, const ChunkMeta& meta, DWORD boundary, BYTE fill)
{
    fake_lld::ReadStep step;
    // The byte count is not checked against the metadata: 100 bytes may go with 4 lines of 300, so
    // a test can make the two disagree.
    step.data.assign(bytes, fill);
    step.meta = MetaDocument(meta);
    step.boundary = boundary;
    return step;
}

fake_lld::ReadStep FailedRead(DWORD code, std::optional<DWORD> boundary)
{
    fake_lld::ReadStep step;
    step.succeed = false;
    step.meta = fake_lld::ErrorDocument(code, u"Read failed here");
    // Without a boundary the step keeps an empty optional, which differs from a boundary of 0.
    step.boundary = boundary;
    return step;
}

VARIANT Dword(DWORD value, VARTYPE type)
{
    VARIANT v{};
    v.vt = type;
    // The value goes into the 32-bit member whatever the type says; with VT_UI2 a reader sees just
    // the low 16 bits, so 0x10005 reads as 5.
    v.ulVal = value;
    return v;
}

VARIANT ByteArray(const std::vector<BYTE>& bytes, LONG lowerBound, UINT dimensions)
{
    VARIANT v{};
    // The second bound has one element, so three bytes in two dimensions make a 3 by 1 array and
    // the copy below still fits. Dimensions must be 1 or 2, as there are two bounds.
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(bytes.size()), lowerBound}, {1, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_UI1, dimensions, bounds);
    // The caller then gets a VT_EMPTY variant.
    if (array == nullptr) return v;
    if (!bytes.empty()) std::memcpy(array->pvData, bytes.data(), bytes.size());
    v.vt = VT_ARRAY | VT_UI1;
    // The variant now owns the array, and VariantClear on it frees both.
    v.parray = array;
    return v;
}

}  // namespace j82test
