// SetupAPI over the device tree: which interfaces a set holds, in which
// order, and the size rules of the interface detail.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/wide_string.h"
#include "platform/devices/devices.h"
#include "sim/device_installation.h"

namespace {

// Runs the SetupAPI interface calls over simulated scanners and checks which interfaces a set
// holds, their order, and how the detail call treats sizes. Paths does the whole walk from opening
// a set to closing it, and PathOf builds the expected path from a serial, so the two meet in the
// comparisons. The other tests make the same calls one at a time to look at their errors.
// Interfaces are counted exactly, so each test needs to start with no device installed.
sim::ModelProfile ProfileWithSerial(const char* serial)
{
    sim::ModelProfile profile = sim::J82Profile();
    profile.usbSerialNumber = serial;
    return profile;
}

// The paths of a new set, walked the way the scanner discovery walks them.
std::vector<std::u16string> Paths(const GUID* guid, DWORD flags, const char16_t* enumerator = nullptr)
{
    std::vector<std::u16string> paths;
    HDEVINFO set = SetupDiGetClassDevsW(guid, enumerator, nullptr, flags);
    // A set that cannot be opened gives the same empty list as a set without interfaces, so the
    // error case further down calls the API directly.
    if (set == INVALID_HANDLE_VALUE) return paths;
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    // The walk asks for the image class whatever class the set was opened with.
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_IMAGE, i, &data); ++i) {
        DWORD required = 0;
        // The size query fails by design and is used for the size it stores.
        SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr);
        // Whole DWORDs, rounded up, keep the record aligned and large enough.
        std::vector<DWORD> storage((required + 3) / 4);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        // Leaving the loop here keeps this call's error in place, and the check below then reports
        // it.
        if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, nullptr)) break;
        paths.emplace_back(detail->DevicePath);
    }
    // Comes before the set is destroyed, since that call could change the last error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    SetupDiDestroyDeviceInfoList(set);
    return paths;
}

// Callers pass the serial in lower case, as it stands in interface paths, because the lists are
// compared exactly.
std::u16string PathOf(const char* serial)
{
    return platform::devices::UsbInterfacePath(0x4A82, 0x0082, platform::Utf8ToUtf16(serial), GUID_DEVINTERFACE_IMAGE);
}

TEST(SetupApi, ListsTheInterfacesOfTheClassInTheTreesOrderPresentOnesWhenAsked)
{
    EXPECT_TRUE(Paths(&GUID_DEVINTERFACE_IMAGE, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT).empty());

    // Installed as B2, A1, C3 but expected as a1, b2, c3, so the order cannot come from the time
    // of installation.
    ASSERT_EQ(sim::InstallSimulatedDevice("scanner1", ProfileWithSerial("B2")), 0u);
    ASSERT_EQ(sim::InstallSimulatedDevice("scanner0", ProfileWithSerial("A1")), 0u);
    ASSERT_EQ(sim::InstallSimulatedDevice("scanner2", ProfileWithSerial("C3")), 0u);
    ASSERT_EQ(platform::devices::SetDevicePresent(sim::SimulatedInstanceId(ProfileWithSerial("B2")), false), 0u);

    EXPECT_EQ(Paths(&GUID_DEVINTERFACE_IMAGE, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT),
              (std::vector<std::u16string>{PathOf("a1"), PathOf("c3")}));
    EXPECT_EQ(Paths(&GUID_DEVINTERFACE_IMAGE, DIGCF_DEVICEINTERFACE),
              (std::vector<std::u16string>{PathOf("a1"), PathOf("b2"), PathOf("c3")}));
    // A null GUID is accepted together with DIGCF_ALLCLASSES; the unplugged B2 is counted, which
    // makes three.
    EXPECT_EQ(Paths(nullptr, DIGCF_DEVICEINTERFACE | DIGCF_ALLCLASSES).size(), 3u);
    // The enumerator argument may be a full device instance id, which narrows the set to that
    // device. The plain name USB, used below, matches all the scanners.
    EXPECT_EQ(Paths(&GUID_DEVINTERFACE_IMAGE, DIGCF_DEVICEINTERFACE, u"USB\\VID_4A82&PID_0082\\C3"),
              (std::vector<std::u16string>{PathOf("c3")}));
    // Without DIGCF_DEVICEINTERFACE the GUID names the devices' setup class.
    EXPECT_EQ(Paths(&GUID_DEVINTERFACE_IMAGE, DIGCF_PRESENT, u"USB").size(), 2u);

    constexpr GUID kOtherClass = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
    // Three scanners are installed, yet a set of another interface class yields none of them.
    EXPECT_TRUE(Paths(&kOtherClass, DIGCF_DEVICEINTERFACE).empty());
    SetLastError(0);
    // Without a GUID, DIGCF_ALLCLASSES is required.
    EXPECT_EQ(SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_DEVICEINTERFACE), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(SetupApi, InterfaceRecordsCarryTheirStateAndTheSetIsASnapshot)
{
    ASSERT_EQ(sim::InstallSimulatedDevice("scanner0", ProfileWithSerial("A1")), 0u);
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_IMAGE, nullptr, nullptr, DIGCF_DEVICEINTERFACE);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    // Installed after the set was opened, so the set must still end after index 0.
    ASSERT_EQ(sim::InstallSimulatedDevice("scanner1", ProfileWithSerial("B2")), 0u);

    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_IMAGE, 0, &data));
    EXPECT_TRUE(IsEqualGUID(data.InterfaceClassGuid, GUID_DEVINTERFACE_IMAGE));
    // Compared as a whole, so no other flag may be set next to the active one.
    EXPECT_EQ(data.Flags, SPINT_ACTIVE);
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_IMAGE, 1, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));

    // Covers the size field, the GUID and the flags but not the reserved member at the end, so it
    // is too small for the structure.
    data.cbSize = 24;
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_IMAGE, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));

    ASSERT_TRUE(SetupDiDestroyDeviceInfoList(set));
    // With the size put right, the closed handle is the remaining fault.
    data.cbSize = sizeof data;
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_IMAGE, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // Closing a set twice must fail with an error.
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// One detail call after the enumeration: the record's size field, the size
// passed, and what the call answers.
struct DetailCase {
    const char* name;
    bool withRecord;
    DWORD cbSize;
    int sizeDelta;  // the size passed, against the required size (record calls)
    DWORD passedWithoutRecord;
    DWORD error;  // 0: success
    friend void PrintTo(const DetailCase& c, std::ostream* os) { *os << c.name; }
};

class InterfaceDetail : public testing::TestWithParam<DetailCase> {};

// Makes one detail call per case. The required size is worked out here from the path,
// independently of the API, and compared with what the call reports.
TEST_P(InterfaceDetail, FollowsTheSizeRules)
{
    const DetailCase& c = GetParam();
    ASSERT_EQ(sim::InstallSimulatedDevice("scanner0", sim::J82Profile()), 0u);
    HDEVINFO set =
        SetupDiGetClassDevsW(&GUID_DEVINTERFACE_IMAGE, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_IMAGE, 0, &data));

    const std::u16string path = PathOf("sim82000001");
    // The path starts right after the 4-byte size field and ends with a zero. This one has 76
    // characters, so 4 + 77 * 2 = 158 bytes are needed.
    const DWORD required =
        static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + (path.size() + 1) * sizeof(WCHAR));
    // The spare DWORDs make room for the larger record: 158 / 4 + 8 = 47 DWORDs are 188 bytes, and
    // that case passes 158 + 16 = 174. The fill pattern shows whether a refused call wrote
    // anything.
    std::vector<DWORD> storage(required / 4 + 8, 0xEEEEEEEEu);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    detail->cbSize = c.cbSize;
    DWORD reported = 0;
    // Added as signed numbers because the difference may be negative: 158 - 1 = 157 for the record
    // one byte short.
    const DWORD passed = c.withRecord ? static_cast<DWORD>(static_cast<int>(required) + c.sizeDelta)
                                      : c.passedWithoutRecord;
    SetLastError(0);
    const BOOL ok =
        SetupDiGetDeviceInterfaceDetailW(set, &data, c.withRecord ? detail : nullptr, passed, &reported, nullptr);
    EXPECT_EQ(ok != FALSE, c.error == 0);
    if (c.error != 0) {
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The needed size must be reported in all cases, even when the call is refused for a bad size
    // field.
    EXPECT_EQ(reported, required);
    if (c.error == 0) {
        EXPECT_EQ(std::u16string(detail->DevicePath), path);
    } else if (c.withRecord) {
        EXPECT_EQ(storage[1], 0xEEEEEEEEu);  // nothing written after the size field
    }
    SetupDiDestroyDeviceInfoList(set);
}

// A size field of 8 is the one the calls accept; 6 and 0 are refused although the buffer is large
// enough. Without a record, sizeDelta is ignored and the last size column is passed: 0 asks for
// the size, while 100 claims a buffer that is not there. The two short-buffer cases thus get a
// different error from the malformed ones.
INSTANTIATE_TEST_SUITE_P(Calls, InterfaceDetail,
                         testing::Values(DetailCase{"SizeQuery", false, 0, 0, 0, ERROR_INSUFFICIENT_BUFFER},
                                         DetailCase{"NoRecordButASize", false, 0, 0, 100, ERROR_INVALID_USER_BUFFER},
                                         DetailCase{"RecordOfTheRequiredSize", true, 8, 0, 0, 0},
                                         DetailCase{"LargerRecord", true, 8, 16, 0, 0},
                                         DetailCase{"RecordOneByteShort", true, 8, -1, 0, ERROR_INSUFFICIENT_BUFFER},
                                         DetailCase{"SizeFieldOfA32BitRecord", true, 6, 0, 0,
                                                    ERROR_INVALID_USER_BUFFER},
                                         DetailCase{"ZeroSizeField", true, 0, 0, 0, ERROR_INVALID_USER_BUFFER}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
