// Flashing firmware: the client's block with its Firmware document, or the
// default images the library carries. Every check answers before anything
// is sent; the sends run with the flash timeout and stop at the first
// failure, and the normal timeout comes back on every path.
#include <cstring>
#include <span>
#include <vector>

#include "driver/api/lld_result_codes.h"
#include "driver/api/lld_status_values.h"
#include "driver/common/xml_resources.h"
#include "driver/device/scanner_error_codes.h"
#include "driver/firmware/default_firmware_ids.h"
#include "driver/firmware/firmware_document.h"
#include "driver/firmware/firmware_images.h"
#include "driver/firmware/firmware_trailer.h"
#include "driver/pyr_engine_lld.h"

namespace {

// Room for one trailer; BuildFirmwareTrailer is told this capacity and refuses one below
// kFirmwareTrailerLength.
constexpr size_t kTrailerArea = 100;

// A null pointer gives an empty span whatever the size, which CheckFirmwareImageBytes takes as "no
// slave".
std::span<const BYTE> Image(const BYTE* data, size_t size)
{
    return data != nullptr ? std::span<const BYTE>(data, size) : std::span<const BYTE>();
}

// The bytes of a "BINARY" resource of this library; empty when it has none.
std::vector<BYTE> LoadBinaryResource(unsigned id)
{
    HMODULE module = DriverModuleHandle();
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), u"BINARY");
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module, found);
    const DWORD size = SizeofResource(module, found);
    const auto* bytes = static_cast<const BYTE*>(LockResource(loaded));
    if (bytes == nullptr) return {};
    // Resource memory belongs to the module and is not freed here; the caller gets its own copy.
    return std::vector<BYTE>(bytes, bytes + size);
}

}  // namespace

// Passes the request through a chain of gates: engine status, document, layout, image
// identification, and only then SendFirmware. Each gate sets result instead of returning, so every
// path reaches the end of the trace.
DWORD CPYREngineLLD::WriteFirmware(const void* pvBufIn, size_t stSizeIn, const WCHAR* strXMLIn)
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"WriteFirmware");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result, u"pIn = 0x%X, stSizeIn = %d, strFirmware = %s",
                     static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pvBufIn)), static_cast<int>(stSizeIn),
                     strXMLIn != nullptr ? strXMLIn : u"");
    if (m_ulStatus != PYRLLD_STATUS_LOCKED) {
        LOG_ERROR_MSG(u"WriteFirmware failed because m_ulStatus is %d", static_cast<int>(m_ulStatus));
        result = LLD_ERR_WRONG_SEQUENCE;
    } else {
        // A slave image id of 0 means the model has no slave, so a Slave element in the client's
        // document is then not read at all.
        const FirmwareDocumentReading reading = ReadFirmwareDocument(strXMLIn, DefaultSlaveFirmwareId() != 0);
        if (!reading.layout) {
            LOG_ERROR_MSG(u"%s", reading.failure);
            result = LLD_ERR_INVALID_VALUE;
        } else if (pvBufIn == nullptr || !FirmwareLayoutFits(*reading.layout, stSizeIn)) {
            LOG_ERROR_MSG(u"WriteFirmware failed because, buffer location check failed");
            result = LLD_ERR_INVALID_VALUE;
        } else {
            const FirmwareLayout& layout = *reading.layout;
            const auto* block = static_cast<const BYTE*>(pvBufIn);
            // Offsets become pointers only after FirmwareLayoutFits has bound them to the block.
            // The casts to size_t below lose nothing for the same reason: no size exceeds
            // stSizeIn.
            const BYTE* master = block + layout.masterOffset;
            // Null for an absent slave, so that the identification check looks at the master
            // alone.
            const BYTE* slave = layout.slaveSize != 0 ? block + layout.slaveOffset : nullptr;
            const auto masterSize = static_cast<size_t>(layout.masterSize);
            const auto slaveSize = static_cast<size_t>(layout.slaveSize);
            if (!CheckFirmwareImages(master, masterSize, slave, slaveSize)) {
                result = LLD_ERR_INVALID_VALUE;
            } else {
                result = SendFirmware(master, masterSize, slave, slaveSize);
            }
        }
    }
    FUNC_TRACE_END();
    return result;
}

// Turns the outcome of the byte check into a log line and a yes or no; the caller chooses the
// error code.
bool CPYREngineLLD::CheckFirmwareImages(const BYTE* pbyMaster, size_t stMasterSize, const BYTE* pbySlave,
                                        size_t stSlaveSize)
{
    switch (CheckFirmwareImageBytes(Image(pbyMaster, stMasterSize), Image(pbySlave, stSlaveSize))) {
    case FirmwareImageCheck::Good: return true;
    case FirmwareImageCheck::DifferentIds:
        LOG_ERROR_MSG(u"WriteFirmware failed because, master and slave buffers have different IDs");
        return false;
    case FirmwareImageCheck::BadMaster:
        LOG_ERROR_MSG(u"WriteFirmware failed because, master buffers has bad ID");
        return false;
    case FirmwareImageCheck::BadSlave:
        LOG_ERROR_MSG(u"WriteFirmware failed because, slave buffers has bad ID");
        return false;
    }
    // Reached only by a value outside the enumerators, which counts as a failed check.
    return false;
}

// pstTrailerSize works both ways: the capacity of pbyTrailer on entry, the length written on
// success. An image for which FirmwareTrailerOf yields nothing is answered as a wrong parameter,
// and both outputs stay as they were.
DWORD CPYREngineLLD::BuildFirmwareTrailer(const BYTE* pbyImage, size_t stImageSize, BYTE* pbyTrailer,
                                          size_t* pstTrailerSize)
{
    if (pbyTrailer == nullptr || pstTrailerSize == nullptr || *pstTrailerSize < kFirmwareTrailerLength) {
        return SCANERR_WRONG_PARAMETER;
    }
    const auto trailer = FirmwareTrailerOf(Image(pbyImage, stImageSize));
    if (!trailer) return SCANERR_WRONG_PARAMETER;
    std::memcpy(pbyTrailer, trailer->data(), trailer->size());
    *pstTrailerSize = trailer->size();
    return LLD_ERR_OK;
}

// Sends each image followed by its trailer, the master pair before the slave pair. Both trailers
// are built before the first send, so an image that yields no trailer stops the update before the
// flash has been touched.
DWORD CPYREngineLLD::SendFirmware(const BYTE* pbyMaster, size_t stMasterSize, const BYTE* pbySlave, size_t stSlaveSize)
{
    const bool withSlave = stSlaveSize != 0;
    BYTE masterTrailer[kTrailerArea] = {};
    BYTE slaveTrailer[kTrailerArea] = {};
    size_t masterTrailerSize = sizeof masterTrailer;
    size_t slaveTrailerSize = sizeof slaveTrailer;
    DWORD result = BuildFirmwareTrailer(pbyMaster, stMasterSize, masterTrailer, &masterTrailerSize);
    if (result == LLD_ERR_OK && withSlave) {
        result = BuildFirmwareTrailer(pbySlave, stSlaveSize, slaveTrailer, &slaveTrailerSize);
    }
    if (result != LLD_ERR_OK) return result;
    // The send calls take a 32-bit length. Without this test a size of 0x100000001 would be cut to
    // 1 by the cast in the loop.
    if (stMasterSize > 0xFFFFFFFFu || stSlaveSize > 0xFFFFFFFFu) return LLD_ERR_INVALID_VALUE;

    struct Piece {
        const BYTE* data;
        size_t size;
        const char16_t* failure;
    };
    // The order matters: a trailer follows its image, and the slave pieces stand last so that a
    // count of 2 leaves them out. Their data pointer may be null in that case.
    const Piece pieces[] = {
        {pbyMaster, stMasterSize, u"WriteFirmware failed because SendFlashRAM(MasterBuffer) failed with %d"},
        {masterTrailer, masterTrailerSize, u"WriteFirmware failed because SendFlashRAM(MasterBuffer2) failed with %d"},
        {pbySlave, stSlaveSize, u"WriteFirmware failed because SendFlashRAM(SlaveBuffer) failed with %d"},
        {slaveTrailer, slaveTrailerSize, u"WriteFirmware failed because SendFlashRAM(SlaveBuffer2) failed with %d"},
    };
    m_EngineScanner.m_dwTimeout = m_dwFlashTimeout;
    const size_t count = withSlave ? 4 : 2;
    // A failure ends the loop through its condition. Leaving by a return instead would skip the
    // line that restores the normal timeout.
    for (size_t i = 0; i < count && result == LLD_ERR_OK; ++i) {
        const auto length = static_cast<DWORD>(pieces[i].size);
        const bool sent = m_EngineScanner.m_bNewCommandSet ? m_EngineScanner.SendFlashRAMNew(pieces[i].data, length)
                                                           : m_EngineScanner.SendFlashRAM(pieces[i].data, length);
        if (!sent) {
            // A failed send may leave the last error at 0. Taking that over would look like
            // success and let the next piece go out, so LLD_ERR_INTERNAL stands in.
            result = m_EngineScanner.m_dwLastError != 0 ? m_EngineScanner.m_dwLastError : LLD_ERR_INTERNAL;
            LOG_ERROR_MSG(pieces[i].failure, static_cast<int>(result));
        }
    }
    m_EngineScanner.m_dwTimeout = m_dwNormalTimeout;
    return result;
}

// Brings the scanner to the firmware the library carries. The versions are compared only for being
// different, so a scanner with a newer version is flashed as well; with equal versions nothing is
// sent and the answer is LLD_ERR_OK.
DWORD CPYREngineLLD::WriteDefaultFirmware()
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"WriteDefaultFirmware");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result);
    if (!m_pSettings->CanUpdateFirmware()) {
        result = LLD_ERR_NOT_IMPLEMENTED;
    } else if (m_pSettings->GetDefaultFirmwareVersion() != m_strFirmwareVersion) {
        // Read once, so that loading the slave image and the test for its presence below go by the
        // same id.
        const unsigned slaveId = DefaultSlaveFirmwareId();
        const std::vector<BYTE> master = LoadBinaryResource(DefaultMasterFirmwareId());
        const std::vector<BYTE> slave = slaveId != 0 ? LoadBinaryResource(slaveId) : std::vector<BYTE>();
        // A model with a slave needs both images loaded: the master is not sent without its
        // partner.
        if (!master.empty() && (slaveId == 0 || !slave.empty())) {
            // An empty slave goes in as null with size 0, which makes SendFirmware send the master
            // pair alone.
            result = SendFirmware(master.data(), master.size(), slave.empty() ? nullptr : slave.data(), slave.size());
        }
    }
    FUNC_TRACE_END();
    return result;
}
