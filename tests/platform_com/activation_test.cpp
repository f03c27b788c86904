/*
 * Checks how COM activation finds a class: in the registry, as an in-process library or a local
 * server program, or among the class objects that the process itself registered. The tests write a
 * server path under the class's key, ask for an object with a given context and check the exact
 * HRESULT. Sample libraries built beside the tests act as servers. Loaded libraries, registry
 * entries and registered class objects outlive single calls, so the order of registering,
 * releasing, unloading and revoking matters throughout.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/com/atl/atl.h"
#include "platform/files/modules.h"
#include "platform/registry/registry.h"
#include "platform/windows.h"
#include "tests/common/program_folder.h"
#include "tests/platform_com/counted_object.h"
#include "tests/platform_com/sample_server.h"

namespace {

// A class that the sample server does not implement. The tests use it for the failing lookups and
// for the class objects registered by the process.
constexpr CLSID kOtherClass = {0x6B1F0C59, 0x3D2A, 0x4E11, {0x9A, 0x42, 0x10, 0x22, 0x33, 0x44, 0x55, 0x66}};

std::u16string ClassKey(REFCLSID clsid)
{
    // A GUID in braces is 38 characters; the 39th unit is for the terminating zero.
    WCHAR text[39];
    StringFromGUID2(clsid, text, 39);
    return u"SOFTWARE\\Classes\\CLSID\\" + std::u16string(text);
}

// Writes the path as the default value of the class's server key, where activation looks for it.
// Registering the same class again replaces the path. A failed ASSERT leaves only this helper, not
// the test that called it.
void RegisterServer(REFCLSID clsid, const char16_t* serverKind, const std::u16string& path)
{
    HKEY key = nullptr;
    const std::u16string name = ClassKey(clsid) + u"\\" + serverKind;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, name.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The byte count of a REG_SZ includes the terminating zero, hence the + 1.
    ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                             static_cast<DWORD>((path.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

std::u16string BuiltFile(const char* name) { return platform::Widen(j82test::ProgramFolder() + "/" + name); }

LONG TotalOf(ISampleCounter* counter)
{
    // Starts at -1 so that a failed call cannot pass for a real total.
    LONG total = -1;
    EXPECT_EQ(counter->Total(&total), S_OK);
    return total;
}

// The member opens a COM apartment before the test body runs and closes it after the body has
// ended, so pointers local to a test are released while the apartment is still open.
class Activation : public testing::Test {
protected:
    ComApartment m_apartment;
};

TEST_F(Activation, UnknownClassesAreNotRegisteredAndALocalServerThatCannotStartSaysWhy)
{
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(kOtherClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    // Now the class has a key, but only for a local server: an in-process request still finds
    // nothing, while one that allows local servers gets as far as starting the program and reports
    // the missing file.
    RegisterServer(kOtherClass, u"LocalServer32", u"C:\\Program Files\\Nowhere\\Server.exe");
    EXPECT_EQ(CoCreateInstance(kOtherClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(kOtherClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(CoGetClassObject(kOtherClass, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory, &object),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

TEST_F(Activation, InprocServerLoadsFromItsRegisteredPathAndUnloadsWhenItAllows)
{
    // A host path and a Windows path in the system root's drive tree.
    const std::string copy = platform::HostPathOf(u"C:\\Servers\\Counter.so");
    std::filesystem::create_directories(std::filesystem::path(copy).parent_path());
    std::filesystem::copy_file(platform::Narrow(BuiltFile(kSampleServerFile)), copy);
    // The second path names Counter.dll, though the file copied above is Counter.so: a registered
    // .dll name has to lead to the .so in the drive tree.
    const std::u16string paths[] = {BuiltFile(kSampleServerFile), u"C:\\Servers\\Counter.dll"};
    for (const std::u16string& path : paths) {
        SCOPED_TRACE(platform::Narrow(path));
        RegisterServer(CLSID_SampleCounter, u"InprocServer32", path);
        CComPtr<ISampleCounter> first;
        ASSERT_EQ(first.CoCreateInstance(CLSID_SampleCounter, nullptr, CLSCTX_INPROC_SERVER), S_OK);
        CComPtr<ISampleCounter> second;
        ASSERT_EQ(second.CoCreateInstance(CLSID_SampleCounter), S_OK);
        // Both objects come from one loaded library but keep their own totals, so the first stays
        // at 3 and is not 7.
        first->Add(3);
        second->Add(4);
        EXPECT_EQ(TotalOf(first), 3);
        EXPECT_EQ(platform::LoadedInprocServerCount(), 1u);
        // The first word of a COM object is its vtable pointer, and the vtable lies inside the
        // library that implements the object. That identifies the server's module without asking
        // for it by name.
        const HMODULE module = platform::ModuleOfAddress(*reinterpret_cast<void**>(first.p));
        ASSERT_NE(module, nullptr);

        CComPtr<IClassFactory> factory;
        ASSERT_EQ(CoGetClassObject(CLSID_SampleCounter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   reinterpret_cast<void**>(&factory)),
                  S_OK);
        ASSERT_EQ(factory->LockServer(TRUE), S_OK);
        // With these references gone, the server lock alone stands between the library and
        // unloading.
        first.Release();
        second.Release();
        factory.Release();
        CoFreeUnusedLibraries();
        EXPECT_EQ(platform::LoadedInprocServerCount(), 1u);  // the lock keeps it
        // The factory was released above, so a new one is needed to take the lock off. Once it is
        // released too, the next CoFreeUnusedLibraries may unload the library.
        ASSERT_EQ(CoGetClassObject(CLSID_SampleCounter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   reinterpret_cast<void**>(&factory)),
                  S_OK);
        factory->LockServer(FALSE);
        factory.Release();
        CoFreeUnusedLibraries();
        EXPECT_EQ(platform::LoadedInprocServerCount(), 0u);
        // The old handle is used purely as an address here; it must no longer belong to a loaded
        // module.
        EXPECT_EQ(platform::ModuleOfAddress(module), nullptr);  // really unloaded
    }
}

TEST_F(Activation, InprocServerAnswersOnlyForInprocContextsAndItsOwnClasses)
{
    RegisterServer(CLSID_SampleCounter, u"InprocServer32", BuiltFile(kSampleServerFile));
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_SampleCounter, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(CLSID_SampleCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestThing, &object),
              E_NOINTERFACE);
    EXPECT_EQ(CoCreateInstance(CLSID_SampleCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), S_OK);
    static_cast<IUnknown*>(object)->Release();
    // A non-null outer object asks for aggregation. IID_IUnknown is the one interface COM allows
    // for that, so the error comes from the refusal to aggregate and not from the interface asked
    // for.
    auto* outer = new CountedThing();
    EXPECT_EQ(CoCreateInstance(CLSID_SampleCounter, static_cast<ITestThing*>(outer), CLSCTX_INPROC_SERVER, IID_IUnknown,
                               &object),
              CLASS_E_NOAGGREGATION);
    outer->Release();

    // The library loads and has its entry point, but does not know this class. The registrations
    // that follow fail at earlier steps: a library without the entry point, then one that cannot
    // be found.
    RegisterServer(kOtherClass, u"InprocServer32", BuiltFile(kSampleServerFile));
    EXPECT_EQ(CoCreateInstance(kOtherClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object), CLASS_E_CLASSNOTAVAILABLE);
    RegisterServer(kOtherClass, u"InprocServer32", BuiltFile("J82SampleModule.so"));  // no DllGetClassObject
    EXPECT_EQ(CoCreateInstance(kOtherClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object), CO_E_ERRORINDLL);
    RegisterServer(kOtherClass, u"InprocServer32", u"C:\\Servers\\Missing.dll");
    EXPECT_EQ(CoCreateInstance(kOtherClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
              HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    CoFreeUnusedLibraries();
}

// Does without the fixture, because the apartment has to end in the middle of the test. In the
// inner scope the counter is destroyed before the apartment, in reverse order of declaration, so
// nothing uses the library afterwards; it still stays loaded until CoFreeUnusedLibraries is
// called.
TEST(ActivationApartments, EndingTheLastApartmentUnloadsNothing)
{
    RegisterServer(CLSID_SampleCounter, u"InprocServer32", BuiltFile(kSampleServerFile));
    {
        ComApartment apartment;
        CComPtr<ISampleCounter> counter;
        ASSERT_EQ(counter.CoCreateInstance(CLSID_SampleCounter), S_OK);
    }
    EXPECT_EQ(platform::LoadedInprocServerCount(), 1u);
    CoFreeUnusedLibraries();
    EXPECT_EQ(platform::LoadedInprocServerCount(), 0u);
}

class Registered : public CComObjectRootEx<CComMultiThreadModel>, public ITestThing {
public:
    BEGIN_COM_MAP(Registered)
        COM_INTERFACE_ENTRY(ITestThing)
    END_COM_MAP()
    LONG STDMETHODCALLTYPE Value() override { return 42; }
};

TEST_F(Activation, ClassObjectsTheProcessRegisteredServeTheContextsTheyWereRegisteredFor)
{
    // context and flags go into the registration and asked into the activation. served and
    // servedTwice say whether the first and the second request must succeed.
    struct Case {
        DWORD context;
        DWORD flags;
        DWORD asked;
        bool served;
        bool servedTwice;
    };
    // A multiple-use local server also serves in-process requests of its own process, while
    // REGCLS_MULTI_SEPARATE keeps the contexts apart. A single-use registration is spent after one
    // request, and a suspended one serves nobody until it is resumed.
    const Case cases[] = {
        {CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, CLSCTX_INPROC_SERVER, true, true},
        {CLSCTX_LOCAL_SERVER, REGCLS_MULTI_SEPARATE, CLSCTX_INPROC_SERVER, false, false},
        {CLSCTX_LOCAL_SERVER, REGCLS_MULTI_SEPARATE, CLSCTX_LOCAL_SERVER, true, true},
        {CLSCTX_INPROC_SERVER, REGCLS_SINGLEUSE, CLSCTX_ALL, true, false},
        {CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, CLSCTX_ALL, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "context " << c.context << " flags " << c.flags);
        CComPtr<IUnknown> factory;
        ASSERT_EQ(CComClassFactory<Registered>::CreateClassObject(IID_IUnknown, reinterpret_cast<void**>(&factory)),
                  S_OK);
        DWORD cookie = 0;
        ASSERT_EQ(CoRegisterClassObject(kOtherClass, factory, c.context, c.flags, &cookie), S_OK);
        CComPtr<ITestThing> thing;
        EXPECT_EQ(SUCCEEDED(CoCreateInstance(kOtherClass, nullptr, c.asked, IID_PPV_ARGS(&thing))), c.served);
        if (c.served) {
            EXPECT_EQ(thing->Value(), 42);
        }
        // Empties the pointer before its address is handed out again; otherwise the old object's
        // reference would be overwritten and lost.
        thing.Release();
        EXPECT_EQ(SUCCEEDED(CoCreateInstance(kOtherClass, nullptr, c.asked, IID_PPV_ARGS(&thing))), c.servedTwice);
        if ((c.flags & REGCLS_SUSPENDED) != 0) {
            CoResumeClassObjects();
            thing.Release();
            EXPECT_EQ(CoCreateInstance(kOtherClass, nullptr, c.asked, IID_PPV_ARGS(&thing)), S_OK);
        }
        thing.Release();
        EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
        // A cookie is good for one revocation. With the registration gone the class is unknown
        // again, which also leaves the next case a clean start.
        EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
        EXPECT_EQ(CoCreateInstance(kOtherClass, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&thing)), REGDB_E_CLASSNOTREG);
    }
    // Read after the loop, when the factories and objects of the cases have been released: a count
    // above 0 would mean that one of them leaked.
    EXPECT_EQ(CAtlModule::GetLockCount(), 0);
}

}  // namespace
