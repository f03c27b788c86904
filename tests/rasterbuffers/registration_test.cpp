/*
 * Checks what the library's DllRegisterServer and DllUnregisterServer do to the registry and what
 * COM makes of it. One test runs the whole cycle: it reads the keys, creates each class through
 * them, lets the library unload and then removes the registration. The order matters, since each
 * stage relies on the state the one before it left.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/registry/registry.h"
#include "platform/windows.h"
#include "tests/common/rasterbuffers/raster_buffers_server.h"

namespace {

const CLSID* const kClasses[] = {&CLSID_VBuffer, &CLSID_RasterBlocks, &CLSID_RasterBlockDescriptor};

std::u16string ServerKey(REFCLSID clsid)
{
    // A GUID in braces takes 38 characters, and the zero makes 39.
    WCHAR text[39];
    StringFromGUID2(clsid, text, 39);
    return u"CLSID\\" + std::u16string(text) + u"\\InprocServer32";
}

// A text value of a key under HKEY_CLASSES_ROOT; nothing when it is missing.
std::optional<std::u16string> Text(const std::u16string& keyName, LPCWSTR valueName)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    WCHAR buffer[MAX_PATH] = {};
    // Holds back one character of the zeroed buffer, so the text stays terminated even when the
    // stored value has no zero of its own.
    DWORD size = sizeof buffer - sizeof(WCHAR);
    DWORD type = 0;
    const LSTATUS status = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    return std::u16string(buffer);
}

TEST(RasterBuffersRegistration, RegistersEachClassAsTheLibraryInItsFolderAndUnregistersThem)
{
    j82test::RasterBuffersServer server;
    ASSERT_EQ(server.Registered(), S_OK);
    for (const CLSID* clsid : kClasses) {
        // A null value name reads the key's default value, where COM looks for the server's path.
        const auto path = Text(ServerKey(*clsid), nullptr);
        ASSERT_TRUE(path);
        const std::u16string suffix = u"\\RasterBuffers.dll";
        ASSERT_GE(path->size(), suffix.size());
        EXPECT_EQ(path->substr(path->size() - suffix.size()), suffix);
        EXPECT_EQ(Text(ServerKey(*clsid), u"ThreadingModel"), std::u16string(u"Both"));
    }

    // Loaded through the registry, each class answers its interfaces.
    const std::pair<const CLSID*, std::vector<const IID*>> answers[] = {
        {&CLSID_VBuffer, {&IID_IVBuffer, &IID_IVBufferName, &IID_IDispatch}},
        {&CLSID_RasterBlocks, {&IID_IRasterBlocks, &IID_IRasterBlockDescriptor, &IID_IRasterBlockInfo, &IID_IDispatch}},
        {&CLSID_RasterBlockDescriptor, {&IID_IRasterBlockDescriptor, &IID_IDispatch}},
    };
    for (const auto& [clsid, iids] : answers) {
        CComPtr<IUnknown> object;
        ASSERT_EQ(object.CoCreateInstance(*clsid, nullptr, CLSCTX_ALL), S_OK);
        for (const IID* iid : iids) {
            CComPtr<IUnknown> asked;
            EXPECT_EQ(object->QueryInterface(*iid, reinterpret_cast<void**>(&asked)), S_OK);
            CComPtr<IUnknown> identity;
            ASSERT_EQ(asked->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
            // COM demands that asking for IUnknown gives the same pointer whichever interface is
            // asked, which is how two interfaces are known to belong to one object.
            EXPECT_EQ(identity.p, object.p);
        }
    }
    // The objects went out of scope with the loop, but COM keeps the library loaded until it is
    // told to drop unused ones.
    EXPECT_EQ(platform::LoadedInprocServerCount(), 1u);
    CoFreeUnusedLibraries();
    EXPECT_EQ(platform::LoadedInprocServerCount(), 0u) << "no object left: the library may go";

    // Still callable, because the server object holds a module reference of its own.
    ASSERT_EQ(server.CallExport("DllUnregisterServer"), S_OK);
    for (const CLSID* clsid : kClasses) {
        WCHAR text[39];
        StringFromGUID2(*clsid, text, 39);
        HKEY key = nullptr;
        // Looks for the class key itself, so a leftover parent without InprocServer32 would fail
        // too.
        EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, (u"CLSID\\" + std::u16string(text)).c_str(), 0, KEY_READ, &key),
                  ERROR_FILE_NOT_FOUND);
        CComPtr<IUnknown> object;
        EXPECT_EQ(object.CoCreateInstance(*clsid, nullptr, CLSCTX_ALL), REGDB_E_CLASSNOTREG);
    }
    EXPECT_EQ(server.CallExport("DllUnregisterServer"), S_OK) << "nothing left to remove is no failure";
}

}  // namespace
