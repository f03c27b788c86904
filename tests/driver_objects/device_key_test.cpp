/*
 * Checks what a driver object learns from the registry and from its device path. SetString writes
 * subkeys under the image class key; GetDeviceKeyValue and CScannerLLD then look up the one whose
 * SymbolicName equals the path. File versions are read through the path stored there. The last
 * test covers the named event that objects of one scanner share.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "driver/device_key.h"
#include "driver/scanner_lld.h"
#include "platform/registry/registry.h"

namespace {

const std::u16string kPath = u"\\\\?\\usb#vid_0638&pid_0a41#5&1f2&0&1#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";

// Creates the subkey if needed and writes one string value; a null name creates the subkey alone.
// The size counts bytes with the terminator, so "J82" is stored as (3 + 1) * 2 = 8.
void SetString(const std::u16string& subkey, const WCHAR* name, const std::u16string& value)
{
    HKEY key = nullptr;
    const std::u16string path = std::u16string(kImageClassKey) + u"\\" + subkey;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (name != nullptr) {
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
    }
    RegCloseKey(key);
}

TEST(DeviceKey, TheFirstSubkeyWhoseSymbolicNameMatchesExactlyDecides)
{
    // 0000 has no SymbolicName (skipped), 0001 differs only in case, 0002 and
    // 0003 both match: the first in order wins.
    SetString(u"0000", u"FriendlyName", u"no symbolic name");
    SetString(u"0001", u"SymbolicName",
              u"\\\\?\\USB#VID_0638&PID_0A41#5&1f2&0&1#{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}");
    SetString(u"0001", u"FriendlyName", u"upper case");
    // 0003 is written before 0002, so a lookup that followed the order of creation would return
    // "later".
    SetString(u"0003", u"SymbolicName", kPath);
    SetString(u"0003", u"FriendlyName", u"later");
    SetString(u"0002", u"SymbolicName", kPath);
    SetString(u"0002", u"FriendlyName", u"Stravo J82 #2");
    SetString(u"0002", u"HAL_MODEL", u"J82");
    SetString(u"0002", u"TWAIN_64_PATH", u"C:\\Windows\\twain_64\\Lumexa\\J82.ds");

    EXPECT_EQ(GetDeviceKeyValue(u"FriendlyName", kPath), u"Stravo J82 #2");
    EXPECT_EQ(GetDeviceKeyValue(u"Missing", kPath), u"");
    // One extra character is enough for no subkey to match, and the value comes back empty.
    EXPECT_EQ(GetDeviceKeyValue(u"FriendlyName", kPath + u"x"), u"");

    CScannerLLD object(kPath);
    EXPECT_EQ(object.FriendlyName(), u"Stravo J82 #2");
    EXPECT_EQ(object.HALModel(), u"J82");
}

TEST(DeviceKey, VersionsComeFromTheDataSourceFileAndThisLibrary)
{
    const auto bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const auto dataSource = std::filesystem::path(platform::HostPathOf(u"C:\\Windows\\twain_64\\Lumexa\\J82.ds"));
    std::filesystem::create_directories(dataSource.parent_path());
    // Without options copy_file throws if the target exists, so this relies on a file tree that
    // does not hold the data source yet.
    std::filesystem::copy_file(bin / "J82SampleModule.so", dataSource);
    SetString(u"0000", u"SymbolicName", kPath);
    SetString(u"0000", u"TWAIN_64_PATH", u"C:\\Windows\\twain_64\\Lumexa\\J82.ds");

    CScannerLLD object(kPath);
    EXPECT_EQ(object.TwainVersion(), u"2, 5, 0, 17");
    EXPECT_EQ(object.DriverVersion(), u"4, 3, 2, 1");

    SetString(u"0000", u"TWAIN_64_PATH", u"C:\\Missing.ds");
    // A new object is made after the path is changed, so nothing the first one may have kept can
    // affect the result. A file that is not there gives the X placeholders.
    CScannerLLD missing(kPath);
    EXPECT_EQ(missing.TwainVersion(), u"X, X, X, X");
}

// Writes nothing to the registry, so it depends on the keys of the earlier tests not being carried
// over.
TEST(DeviceKey, WithoutTheClassKeyEverythingIsEmpty)
{
    EXPECT_EQ(GetDeviceKeyValue(u"FriendlyName", kPath), u"");
    CScannerLLD object(kPath);
    EXPECT_EQ(object.FriendlyName(), u"");
}

}  // namespace

#include "platform/sync/sync.h"

namespace {

TEST(ButtonThreadEvent, OneSignalledEventPerScannerSharedByItsDriverObjects)
{
    // The middle of the name is the path without its leading prefix and without the characters #,
    // &, _, { and }.
    const std::u16string name = u"Global\\usbvid4a82pid00825f2012bec708002be2092f_ButtonThreadEvent";
    const std::u16string path = u"\\\\?\\usb#vid_4a82&pid_0082#5&f20&1#{2bec708002be2092f}";
    CScannerLLD first(path);
    CScannerLLD second(path);
    HANDLE probe = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name.c_str());
    ASSERT_NE(probe, nullptr);
    // Initially signalled, auto-reset: one taker, then nobody until it is set.
    EXPECT_EQ(WaitForSingleObject(probe, 0), WAIT_OBJECT_0);
    // Two objects exist but one wait used up the signal, so creating the second did not add
    // another event or signal.
    EXPECT_EQ(WaitForSingleObject(probe, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(probe);
    CloseHandle(probe);
}

}  // namespace
