// The OEM1 feature query of the adapter core against an image-processing
// module registered in the process, in each of the ways it can answer.
#include <gtest/gtest.h>

#include <string>

#include "launcher/ak4pyrhal.h"
#include "launcher/pyr_module.h"
#include "platform/com/activation.h"
#include "platform/com/apartments.h"
#include "platform/com/class_factory.h"

namespace {

// Registers a stack object as the in-process class object of the image-processing module, lets an
// adapter core ask it about features, and compares the core's yes or no with a row of a table. The
// row sets what the object writes and returns; the object keeps the last control word and feature
// name for the test to read. COM is initialised first, the core is destroyed before the class is
// revoked, and the reference count is read after both.
constexpr CLSID kImageProcessingModule = {0x6789B04B, 0x49DC, 0x4A13, {0xA4, 0x77, 0xD3, 0x57, 0x1C, 0x42, 0x28, 0x4E}};

// How the module answers the feature query.
struct ModuleAnswer {
    const char* name;
    bool registered;
    HRESULT result;
    VARIANT_BOOL value;
    bool oem1;   // what the query of "OEM1" gives
    bool other;  // what the query of another feature gives
    friend void PrintTo(const ModuleAnswer& a, std::ostream* os) { *os << a.name; }
};

// The module and its class object in one: each call records what it got.
class FakeModule final : public IPYRModule, public IClassFactory {
public:
    explicit FakeModule(const ModuleAnswer& answer) : m_answer(answer) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        // IUnknown is inherited through both interfaces, so identity and factory requests go
        // through the IClassFactory base and IDispatch goes through IPYRModule. The casts matter
        // because converting this straight to void* would give the address of the first base
        // whatever was asked for.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
        } else if (IsEqualIID(iid, IID_IPYRModule) || IsEqualIID(iid, IID_IDispatch)) {
            *object = static_cast<IPYRModule*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // The count starts at 1 for the test's own local, and reaching zero deletes nothing, so
    // References() is a plain balance of AddRef and Release.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_references; }

    // Hands out this same object instead of a new one, which lets the test read controlWord and
    // feature from its local after the core has called Control.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID iid, void** object) override
    {
        return QueryInterface(iid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Control(LONG lCC, BSTR in, BSTR* out, VARIANT* bufferIn, VARIANT* bufferOut) override
    {
        controlWord = lCC;
        // A null name is recorded as "<null>" so that it can be told from an empty one.
        feature = in != nullptr ? std::u16string(in) : u"<null>";
        EXPECT_NE(out, nullptr);
        EXPECT_EQ(bufferIn->vt, VT_EMPTY);
        EXPECT_EQ(bufferOut->vt, VT_BOOL);
        // The value is written even when the row's result is a failure. The caller must have typed
        // bufferOut as VT_BOOL beforehand, since boolVal alone is set here.
        bufferOut->boolVal = m_answer.value;
        return m_answer.result;
    }
    HRESULT STDMETHODCALLTYPE Configure(IUnknown*, IUnknown*, IUnknown*, IUnknown*, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Produce(IUnknown*) override { return E_NOTIMPL; }

    ULONG References() const { return m_references; }
    LONG controlWord = 0;
    std::u16string feature;

private:
    const ModuleAnswer& m_answer;
    ULONG m_references = 1;
};

class CoreWithFeatures : public CAK4PYRHAL {};

class HalModuleFeature : public testing::TestWithParam<ModuleAnswer> {};

TEST_P(HalModuleFeature, IsWhatTheModuleAnswers)
{
    const ModuleAnswer& answer = GetParam();
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    FakeModule module(answer);
    DWORD cookie = 0;
    if (answer.registered) {
        ASSERT_EQ(CoRegisterClassObject(kImageProcessingModule, static_cast<IClassFactory*>(&module),
                                        CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
                  S_OK);
    }
    {
        // The inner block ends the core's life before the class is revoked and the references are
        // counted.
        CoreWithFeatures core;
        EXPECT_EQ(core.QueryHalModuleFeature(u"OEM1"), answer.oem1);
        if (answer.registered) {
            // The high bit is set, so the signed LONG is compared as unsigned. This and the name
            // are checked before the next query overwrites them.
            EXPECT_EQ(static_cast<ULONG>(module.controlWord), 0x80000023u);
            EXPECT_EQ(module.feature, u"OEM1");
        }
        EXPECT_EQ(core.QueryHalModuleFeature(u"OEM2"), answer.other);
        // An empty feature name gives false in all rows, even where the module would answer true.
        EXPECT_FALSE(core.QueryHalModuleFeature(u""));
    }
    if (answer.registered) {
        // The registration holds its own reference to the module, so it has to go before the count
        // can be back at 1.
        EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    }
    EXPECT_EQ(module.References(), 1u);  // every object the core took is released
    CoUninitialize();
}

// S_FALSE counts as no even with VARIANT_TRUE. A failed call depends on the name: with E_FAIL,
// "OEM1" is still reported present while "OEM2" is not. Without a registered module both are
// absent, and the row's result and value go unused.
INSTANTIATE_TEST_SUITE_P(Answers, HalModuleFeature,
                         testing::Values(ModuleAnswer{"NoModule", false, S_OK, VARIANT_TRUE, false, false},
                                         ModuleAnswer{"True", true, S_OK, VARIANT_TRUE, true, true},
                                         ModuleAnswer{"False", true, S_OK, VARIANT_FALSE, false, false},
                                         ModuleAnswer{"TrueWithSFalse", true, S_FALSE, VARIANT_TRUE, false, false},
                                         ModuleAnswer{"Error", true, E_FAIL, VARIANT_FALSE, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
