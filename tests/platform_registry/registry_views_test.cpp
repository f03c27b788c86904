/*
 * Checks the two places where one registry path can lead to different keys. The first tests cover
 * the 32-bit and 64-bit views of HKEY_LOCAL_MACHINE\Software, selected by the KEY_WOW64 access
 * flags. The MergedClasses tests cover HKEY_CLASSES_ROOT, which joins the user's and the machine's
 * Classes keys. Data is written through one path and read through another, so the text found tells
 * which key was reached.
 */
#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "platform/windows.h"
#include "tests/platform_registry/registry_fixture.h"

namespace {

using j82test::Create;
using j82test::GetString;
using j82test::Key;
using j82test::Open;
using j82test::SetString;
using j82test::SubKeys;

TEST(RegistryViews, The32BitViewOfSoftwareIsItsWow6432NodeKey)
{
    {
        Key model;
        ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"Software\\Lumexa\\J82", model, KEY_ALL_ACCESS | KEY_WOW64_32KEY),
                  ERROR_SUCCESS);
        ASSERT_EQ(SetString(model.Get(), u"View", u"32"), ERROR_SUCCESS);
        Key native;
        ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"Software\\Lumexa", native, KEY_ALL_ACCESS | KEY_WOW64_64KEY),
                  ERROR_SUCCESS);
        ASSERT_EQ(SetString(native.Get(), u"View", u"64"), ERROR_SUCCESS);
    }
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\Lumexa\\J82", u"View"), u"32");
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, u"Software\\Lumexa\\J82", u"View", KEY_READ | KEY_WOW64_32KEY), u"32");
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, u"Software\\Lumexa", u"View", KEY_READ | KEY_WOW64_64KEY), u"64");
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, u"Software\\Lumexa", u"View"), u"64");  // the native view
    // J82 was created in the 32-bit view alone, so the native Lumexa key has no subkeys.
    EXPECT_EQ(SubKeys(HKEY_LOCAL_MACHINE, u"Software\\Lumexa"), std::vector<std::u16string>{});

    // Software itself opened in the 32-bit view is the WOW6432Node key;
    // keys below a handle stay in the view the handle is in.
    Key software32;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE", software32, KEY_READ | KEY_WOW64_32KEY), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(software32.Get()), std::vector<std::u16string>{u"Lumexa"});
    // No view flag is given here; the handle's own view leads the path to the 32-bit key.
    EXPECT_EQ(GetString(software32.Get(), u"Lumexa\\J82", u"View"), u"32");
    // Classes is shared by both views.
    EXPECT_EQ(SubKeys(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes", KEY_READ | KEY_WOW64_32KEY),
              SubKeys(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes"));
}

TEST(RegistryViews, ThirtyTwoBitWindowsHasOneView)
{
    // The setting holds beyond this test, so the result is kept and the setting restored before
    // the first assertion, which could leave the function early.
    platform::SetWindowsIs64Bit(false);
    Key model;
    const LSTATUS rc = Create(HKEY_LOCAL_MACHINE, u"Software\\Lumexa\\J82", model, KEY_ALL_ACCESS | KEY_WOW64_32KEY);
    platform::SetWindowsIs64Bit(true);
    ASSERT_EQ(rc, ERROR_SUCCESS);
    // With 64-bit Windows back on, the key shows up in the native view, so the 32-bit flag
    // redirected nothing when it was created.
    EXPECT_EQ(SubKeys(HKEY_LOCAL_MACHINE, u"Software\\Lumexa"), std::vector<std::u16string>{u"J82"});
    EXPECT_EQ(SubKeys(HKEY_LOCAL_MACHINE, u"Software\\WOW6432Node"), std::vector<std::u16string>{});
}

// Fills both Classes keys so that each kind of lookup has a case: {A} is in both, {B} only with
// the user, {C} only with the machine, and UserOnly is a whole branch that only the user has.
class MergedClasses : public testing::Test {
protected:
    void SetUp() override
    {
        Put(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\CLSID\\{A}", u"machine A");
        Put(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\CLSID\\{C}", u"machine C");
        Put(HKEY_CURRENT_USER, u"Software\\Classes\\CLSID\\{A}", u"user A");
        Put(HKEY_CURRENT_USER, u"Software\\Classes\\clsid\\{B}", u"user B");
        Put(HKEY_CURRENT_USER, u"Software\\Classes\\UserOnly", u"user only");
    }

    // Writes the default value, which the null name stands for. A failed assertion leaves only
    // this helper, so SetUp carries on with the next key.
    static void Put(HKEY root, const char16_t* path, const std::u16string& text)
    {
        Key key;
        ASSERT_EQ(Create(root, path, key), ERROR_SUCCESS);
        ASSERT_EQ(SetString(key.Get(), nullptr, text), ERROR_SUCCESS);
    }
};

TEST_F(MergedClasses, ReadsTakeTheUsersKeyFirstAndEnumerationMergesBoth)
{
    // {A} exists in both places but is listed once, and the user's lower-case clsid merges with
    // the machine's CLSID.
    EXPECT_EQ(SubKeys(HKEY_CLASSES_ROOT, u"CLSID"), (std::vector<std::u16string>{u"{A}", u"{B}", u"{C}"}));
    EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, u"CLSID\\{A}", nullptr), u"user A");
    EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, u"CLSID\\{B}", nullptr), u"user B");
    EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, u"clsid\\{c}", nullptr), u"machine C");
    Key missing;
    EXPECT_EQ(Open(HKEY_CLASSES_ROOT, u"CLSID\\{D}", missing), ERROR_FILE_NOT_FOUND);
}

TEST_F(MergedClasses, WritesGoWhereTheKeyIsAndNewKeysToTheMachine)
{
    Key a;
    // Since the user has {A}, the handle leads to the user's key and the write below lands there.
    ASSERT_EQ(Open(HKEY_CLASSES_ROOT, u"CLSID\\{A}", a, KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(SetString(a.Get(), u"AppID", u"{APP}"), ERROR_SUCCESS);
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, u"Software\\Classes\\CLSID\\{A}", u"AppID"), u"{APP}");

    Key created;
    // Neither side has this key or its parent AppID, so it is created under the machine.
    ASSERT_EQ(Create(HKEY_CLASSES_ROOT, u"AppID\\{NEW}", created), ERROR_SUCCESS);
    ASSERT_EQ(SetString(created.Get(), nullptr, u"J82HQ_0001_3"), ERROR_SUCCESS);
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\AppID\\{NEW}", nullptr), u"J82HQ_0001_3");

    Key userChild;
    // The parent exists only with the user, so the child is created there and not under the
    // machine.
    ASSERT_EQ(Create(HKEY_CLASSES_ROOT, u"UserOnly\\Child", userChild), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, u"Software\\Classes\\UserOnly"), std::vector<std::u16string>{u"Child"});

    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\{A}"), ERROR_SUCCESS);  // the user's key goes
    // With the user's key gone, the machine's key of the same name shows through again.
    EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, u"CLSID\\{A}", nullptr), u"machine A");
}

}  // namespace
