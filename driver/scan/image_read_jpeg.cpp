// The start of an image: the per-image counts, and for JPEG the header the
// driver writes (driver-framed) or the Exif patch of the engine's first
// chunk (engine-framed).
#include "driver/api/lld_boundary_codes.h"
#include "driver/api/lld_result_codes.h"
#include "driver/common/wide_to_narrow.h"
#include "driver/jpeg/exif_identity.h"
#include "driver/jpeg/jfif_header.h"
#include "driver/pyr_engine_lld.h"
#include "driver/scan/image_read_call.h"
#include "driver/scan/image_read_machine.h"

bool ImageReadMachine::StartImage(ImageReadCall& call)
{
    const DWORD boundary = m_lld.m_dwBoundary;
    const DuplexTransferState& duplex = m_Scan.duplex;
    const bool back = m_Scan.currentSide == 1;
    // With alternating sides the back's image starts at the back's first
    // call of the page: no byte of it (header included) handed out yet. The
    // front's first chunk of an engine-framed image is data already, so
    // counting the data of either side would never start the back's image
    // (no Exif patch, byte offsets going on from the last page).
    const bool backNotBegun = m_Scan.side[1].jpegBytes == 0;
    const bool newImage =
        boundary == PYRLLD_BOUNDARY_END_OF_PAGE || boundary == PYRLLD_BOUNDARY_IDLE ||
        (boundary == PYRLLD_BOUNDARY_END_OF_SIDE && call.effectiveDuplex && back && !duplex.sidesAlternate) ||
        ((boundary == PYRLLD_BOUNDARY_DATA || boundary == PYRLLD_BOUNDARY_END_OF_SIDE) && call.jpeg &&
         call.effectiveDuplex && duplex.sidesAlternate && back && backNotBegun);
    call.engineFramed = call.jpeg && (m_lld.m_pSettings->InquiryData().Get(InquiryField::Model164) & 0x02) != 0;
    if (!newImage) return false;

    if (boundary == PYRLLD_BOUNDARY_END_OF_PAGE) {
        for (SideReadState& side : m_Scan.side) side.StartPage();
        m_Scan.fillingPending = false;
    }
    if (boundary == PYRLLD_BOUNDARY_END_OF_PAGE || boundary == PYRLLD_BOUNDARY_IDLE) {
        for (SideReadState& side : m_Scan.side) {
            side.lines = side.chunks = 0;
            side.jpegBytes = 0;
        }
    } else {
        m_Scan.side[m_Scan.currentSide].lines = m_Scan.side[m_Scan.currentSide].chunks = 0;
    }
    if (!call.jpeg) return false;

    if (call.engineFramed) {
        // The side is chosen below (step 5) before its byte count restarts.
        if (boundary == PYRLLD_BOUNDARY_IDLE) m_Scan.currentSide = call.backOnly ? 1 : 0;
        m_Scan.side[m_Scan.currentSide].jpegBytes = 0;
        call.exifPatch = true;
        return false;
    }

    // The driver writes the header of this side's image.
    const ExifIdentity identity = ExifIdentityOf(WideToNarrow(m_lld.FriendlyName()));
    const BYTE bits = call.window.Get(WindowField::ImageComp) == WindowValue::kColour ? 24 : 8;
    int headerSize = 0;
    if (!AVGetJFIFHeaderSize(call.sampling, bits, &headerSize, duplex.restartMarkers, identity.make, identity.model)) {
        LOG_ERROR_OF(&m_lld, u"Read failed because AVGetJFIFHeaderSize() failed");
        throw LLDError{LLD_ERR_INTERNAL};
    }
    if (static_cast<size_t>(headerSize) > call.capacity) {
        LOG_ERROR_OF(&m_lld, u"Read failed because Actual size is less then header size.");
        throw LLDError{LLD_ERR_INTERNAL};
    }
    const WORD pixelBytes = call.window.Get(WindowField::PixelNum);
    const WORD width = bits == 24 ? static_cast<WORD>(pixelBytes / 3) : pixelBytes;
    // Each side's header gives that side's lines.
    const DWORD lines = LineCountOf(call.window);
    const DWORD sideLines = call.duplexBit ? lines / 2 : lines;
    const BYTE* luminance = nullptr;
    const BYTE* chrominance = nullptr;
    m_lld.GetLuminanceQuantizationTable(&luminance);
    m_lld.GetChrominanceQuantizationTable(&chrominance);
    if (!WriteJFIFHeader(call.out, call.capacity, call.sampling, bits, width, sideLines,
                         call.window.Get(WindowField::XRes), call.window.Get(WindowField::YRes), luminance, chrominance,
                         duplex.restartMarkers, identity.make, identity.model)) {
        LOG_ERROR_OF(&m_lld, u"Read failed because WriteJFIFHeader() failed");
        throw LLDError{LLD_ERR_INTERNAL};
    }
    *call.actual = static_cast<size_t>(headerSize);
    if (boundary >= PYRLLD_BOUNDARY_END_OF_PAGE) m_Scan.currentSide = call.backOnly ? 1 : 0;
    m_Scan.side[m_Scan.currentSide].jpegBytes = static_cast<DWORD>(headerSize);
    call.sideDataEnded = false;
    WriteChunkMetadata(call, 0, static_cast<DWORD>(headerSize), false);
    if (call.effectiveDuplex && duplex.sidesAlternate) m_Scan.currentSide ^= 1;
    m_lld.m_dwBoundary = PYRLLD_BOUNDARY_DATA;
    *call.boundary = PYRLLD_BOUNDARY_DATA;
    return true;
}
