#pragma once

// A HAL scanner object over the fake driver in a test's system root: the
// fake installed in the driver folder as J82LD, a stub owner that records
// what the object asks of it, and short ways to send control codes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hal/api/hal_control_codes.h"
#include "hal/service/pyr_hal_scanner.h"
#include "platform/com/atl/atl.h"
#include "tests/common/hal_program/hal_program.h"
#include "tests/fakes/lld/fake_lld.h"

namespace j82test {

class StubParent : public IHALScannerParent {
public:
    void ReleaseScanner() override { ++releases; }
    void CheckClients() override { ++checks; }
    void RegisterScanner(IPYRHALScannerBase* scanner, DWORD processId) override
    {
        registered.emplace_back(scanner, processId);
    }
    void UnregisterScanner(IPYRHALScannerBase* scanner) override { unregistered.push_back(scanner); }

    int releases = 0;
    int checks = 0;
    std::vector<std::pair<IPYRHALScannerBase*, DWORD>> registered;
    std::vector<IPYRHALScannerBase*> unregistered;
};

inline constexpr const char16_t* kSymbolicName =
    u"\\\\?\\usb#vid_1234&pid_5678#0001#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
inline constexpr DWORD kClientProcess = 4242;

// Writes HWProps.ini of the model folder with the [HAL] switch.
void WriteMirrorSwitch(int value);

class HalScannerTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A client object (the internal one with internal = true).
    std::unique_ptr<CPYRHALScanner> MakeScanner(bool internal = false);
    // raw_Control with VARIANTs that hold nothing unless given.
    HRESULT Control(IPYRHALScannerBase& scanner, LONG code, const char16_t* xmlIn = nullptr, BSTR* xmlOut = nullptr,
                    VARIANT* in = nullptr, VARIANT* out = nullptr);
    // PYRHAL_CC_SET_PROCESS_ID, PYRHAL_CC_OPEN and raw_LockScanner.
    void OpenAndLock(IPYRHALScannerBase& scanner, DWORD processId = kClientProcess);

    StubParent m_parent;
};

// A chunk's metadata document as the driver writes it.
struct ChunkMeta {
    const char16_t* scanMode = u"Simplex";
    const char16_t* side = u"Front";
    const char16_t* compression = u"None";
    int bytesPerLine = 100;
    int width = 100;
    int bitsPerPixel = 8;
    int lineOffset = 0;
    int numberOfLines = 1;
    int linesPerSide = 0;
    int page = 1;
    int image = 1;
    int imageFromTheStream = 0;  // 1: the background is fetched
};
std::u16string MetaDocument(const ChunkMeta& meta);
// A read step of the fake driver: bytes of one value, the document, the
// boundary.
fake_lld::ReadStep Chunk(size_t bytes, const ChunkMeta& meta, DWORD boundary, BYTE fill = 0x5A);
fake_lld::ReadStep FailedRead(DWORD code, std::optional<DWORD> boundary = std::nullopt);

// VARIANT helpers.
VARIANT Dword(DWORD value, VARTYPE type = VT_UI4);
// A byte array VARIANT (freed by the caller with VariantClear).
VARIANT ByteArray(const std::vector<BYTE>& bytes, LONG lowerBound = 0, UINT dimensions = 1);

}  // namespace j82test
