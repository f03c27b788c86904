// raw_Read: image data from the driver's Read export straight into the
// mapped blocks of the client's raster buffer, each block described by its
// chunks' metadata; at the end the result documents and the background
// raster go into the client's metadata buffer.
#include <cstring>
#include <vector>

#include "driver/api/lld_boundary_codes.h"
#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_result_codes.h"
#include "hal/api/hal_results.h"
#include "hal/service/hal_process_locks.h"
#include "hal/service/hal_read_metadata.h"
#include "hal/service/operation_text.h"
#include "hal/service/pyr_hal_scanner_base.h"
#include "platform/com/activation.h"
#include "rasterbuffers/raster_block_descriptor_interface.h"
#include "rasterbuffers/vbuffer_interfaces.h"
#include "support/logging/func_trace.h"

namespace {

// Room a block must still have after a chunk when no larger need is worked out; with less left it
// counts as full and the stream goes on in the next block.
constexpr LONG kMinimumFreeSpace = 64;
// The driver hands out JPEG data in whole 64-byte units and keeps two bytes
// behind them for a restart or end marker: a block with less room left than
// that takes the stream on in the next block.
constexpr LONG kMinimumJpegFreeSpace = 64 + 2;
// Has to stay equal to the number CompressionNumber gives for JPG, since the descriptor's value is
// compared with it.
constexpr LONG kCompressionJpeg = 1;

template <class T>
void ReleaseAndNull(T*& p)
{
    if (p != nullptr) p->Release();
    p = nullptr;
}

}  // namespace

// Answers 0 for failure, as the driver's export does, also when the export pointer is null; the
// boundary then stays as the caller set it. Boundaries from idle upwards refresh the registry
// counters even if the read itself failed.
int CPYRHALScannerBase::ReadFromLLD(void* pvDevHandle, BYTE* pbyBuffer, size_t* pstSize, BSTR* pstrMeta,
                                    DWORD* pdwBoundary)
{
    if (m_pfnRead == nullptr) return 0;
    const int result = m_pfnRead(pvDevHandle, pbyBuffer, pstSize, pstrMeta, pdwBoundary);
    if (*pdwBoundary >= PYRLLD_BOUNDARY_IDLE) UpdateCountersInRegistry(pvDevHandle);
    return result;
}

// Each step runs only if those before it succeeded. On failure the pointers obtained so far stay
// in the out-parameters: raw_Read's finish releases them, which is why they must come in as null.
// Without openMeta the metadata object is created but not opened.
HRESULT CPYRHALScannerBase::OpenReadBuffers(BSTR strMMRasterName, BSTR strMMMetaData, bool openMeta, IVBuffer*& raster,
                                            IVBuffer*& meta, IRasterBlocks*& blocks)
{
    HRESULT hr = CoCreateInstance(CLSID_VBuffer, nullptr, CLSCTX_ALL, IID_IVBuffer, reinterpret_cast<void**>(&raster));
    if (FAILED(hr)) {
        LOG_ERROR_MSG(u"raw_Read failed to create VBuffer");
        return hr;
    }
    hr = raster->Open(strMMRasterName);
    if (SUCCEEDED(hr)) {
        hr = CoCreateInstance(CLSID_VBuffer, nullptr, CLSCTX_ALL, IID_IVBuffer, reinterpret_cast<void**>(&meta));
        if (FAILED(hr)) LOG_ERROR_MSG(u"raw_Read failed to create Meta VBuffer");
    }
    if (SUCCEEDED(hr) && openMeta) hr = meta->Open(strMMMetaData);
    if (SUCCEEDED(hr)) {
        hr = CoCreateInstance(CLSID_RasterBlocks, nullptr, CLSCTX_ALL, IID_IRasterBlocks,
                              reinterpret_cast<void**>(&blocks));
        if (FAILED(hr)) LOG_ERROR_MSG(u"raw_Read failed to create RasterBlocks");
    }
    if (SUCCEEDED(hr)) {
        hal_locks::MarkInUse(m_dwClientProcessId.load());
        hr = blocks->AttachBuffer(raster);
    }
    return hr;
}

// Two nested loops: the outer walks the raster buffer's blocks, the inner fills one block chunk by
// chunk. The walk ends when the driver's boundary reaches the asked level, when there is no next
// block, or on a failure. Once the first block is there, each way out passes through the metadata
// step and finish.
HRESULT CPYRHALScannerBase::raw_Read(BSTR strMMRasterName, BSTR strMMMetaData, LONG lSessionBoundary)
{
    HRESULT hr = S_OK;
    FUNC_TRACE(u"raw_Read");
    FUNC_TRACE_INPUT(SetReturnHRESULT, &hr, u"strMMRasterName = %s, strMMMetaData = %s, lSessionBoundary = 0x%08X",
                     strMMRasterName != nullptr ? strMMRasterName : u"", strMMMetaData != nullptr ? strMMMetaData : u"",
                     lSessionBoundary);
    FUNC_TRACE_OUTPUTS(u"hr = 0x%08X", &hr, FTP_DWORD);

    OperationText& operation = m_operationText;
    ChunkDocument& result = m_chunkDocument;
    operation.Clear();

    if (!m_bLocked) {
        LOG_ERROR_MSG(u"raw_Read HAL is not locked");
        hr = kHalNotLocked;
        FUNC_TRACE_END();
        return hr;
    }
    // Accepts 1 to 6: the unsigned subtraction turns 0 into 0xFFFFFFFF and a negative value into a
    // huge one, so one comparison refuses both; 7 gives 6, which is over 5.
    if (static_cast<DWORD>(lSessionBoundary) - 1 > 5) {
        LOG_ERROR_MSG(u"raw_Read Unknown session level 0x%08X", lSessionBoundary);
        hr = kHalUnknownLevel;
        FUNC_TRACE_END();
        return hr;
    }
    const DWORD level = static_cast<DWORD>(lSessionBoundary);
    // Only the literal name "None" switches the metadata off; a null name leaves the write on.
    const bool writeMeta = strMMMetaData == nullptr || std::u16string(strMMMetaData) != u"None";
    const std::u16string rasterName = strMMRasterName != nullptr ? strMMRasterName : u"";
    const std::u16string metaName = writeMeta ? (strMMMetaData != nullptr ? strMMMetaData : u"") : u"None";

    IVBuffer* raster = nullptr;
    IVBuffer* meta = nullptr;
    IRasterBlocks* blocks = nullptr;
    IRasterBlockDescriptor* chunk = nullptr;
    IRasterBlockDescriptor* block = nullptr;
    IRasterBlockInfo* info = nullptr;
    BSTR metaText = nullptr;
    std::vector<BYTE> background;
    bool backgroundFetched = false;
    bool walked = false;

    auto finish = [&]() {
        ReleaseAndNull(info);
        ReleaseAndNull(block);
        ReleaseAndNull(chunk);
        ReleaseAndNull(blocks);
        ReleaseAndNull(meta);
        ReleaseAndNull(raster);
        operation.Clear();
    };

    // The buffers of the previous read while they are still the ones the
    // names name; else they are opened afresh and kept for the next.
    const bool kept = m_readBuffers.Find(rasterName, metaName, raster, meta, blocks);
    if (kept) {
        // OpenReadBuffers sets this mark on the other path; reused buffers skip that method, so it
        // is set here.
        hal_locks::MarkInUse(m_dwClientProcessId.load());
    } else {
        hr = OpenReadBuffers(strMMRasterName, strMMMetaData, writeMeta, raster, meta, blocks);
        if (SUCCEEDED(hr)) m_readBuffers.Keep(rasterName, metaName, raster, meta, blocks);
    }
    if (SUCCEEDED(hr)) {
        hr = m_chunkDescriptor.Fresh(chunk);
        if (FAILED(hr)) LOG_ERROR_MSG(u"raw_Read failed to create RasterBlock Descriptor");
    }
    if (SUCCEEDED(hr)) hr = blocks->QueryInterface(IID_IRasterBlockDescriptor, reinterpret_cast<void**>(&block));
    LONG headerSize = 0;
    LONG blockSize = 0;
    if (SUCCEEDED(hr)) {
        if (FAILED(blocks->QueryInterface(IID_IRasterBlockInfo, reinterpret_cast<void**>(&info)))) info = nullptr;
        if (info != nullptr) info->GetHeaderSize(&headerSize);
        hr = blocks->GetBlockSize(&blockSize);
    }
    if (FAILED(hr)) {
        finish();
        FUNC_TRACE_END();
        return hr;
    }
    hr = blocks->FirstBlock();
    if (hr != S_OK) {
        // No block to fill: the answer goes back as it is.
        finish();
        FUNC_TRACE_END();
        return hr;
    }
    walked = true;

    DWORD boundary = PYRLLD_BOUNDARY_DATA;
    bool reserveSet = false;
    bool duplex = false;
    LONG lastMinimum = kMinimumFreeSpace;
    for (;;) {
        // One block.
        LONG freeSpace = blockSize;
        LONG fillLevel = 0;
        // Reset for each block, so the line offset is taken anew and the line count starts over.
        bool firstChunk = true;
        LONG side = -1;
        for (;;) {
            BYTE* part = nullptr;
            // Maps just the unfilled tail. With a block of 65536 bytes and 16384 already read,
            // freeSpace is 49152 and the part starts at offset 16384.
            const HRESULT mapped = blocks->MapBlockPart(blockSize - freeSpace, freeSpace, &part);
            if (FAILED(mapped) || part == nullptr) {
                LOG_ERROR_MSG(u"raw_Read failed to map the current RasterBlock");
                hr = E_OUTOFMEMORY;
                // Leaves both loops at once, past the step to the next block; the metadata
                // gathered so far is still written.
                goto finished;
            }
            // Every call starts without text and with a boundary that reaches
            // no level but the first, whatever the driver leaves unwritten.
            SysFreeString(metaText);
            metaText = nullptr;
            boundary = PYRLLD_BOUNDARY_DATA;
            size_t bytes = static_cast<size_t>(freeSpace);
            if (ReadFromLLD(m_pvDevHandle, part, &bytes, &metaText, &boundary) == 0) {
                hr = E_FAIL;
                blocks->ReleaseBlockPart(part);
                if (result.Take(metaText)) {
                    const int code = result.GetInt(u"/Result/ErrorCode", 1);
                    // No data is an ordinary end of the block: the failure is taken back, and
                    // neither an error code nor the document is passed on.
                    if (code == static_cast<int>(LLD_RESULT_NO_DATA)) {
                        hr = S_OK;
                        break;
                    }
                    operation.Append(result);
                    block->SetErrorCode(code);
                    std::u16string description;
                    result.GetString(u"/Result/Description", description);
                    LOG_ERROR_MSG(u"raw_Read failed to read from the LLD: Error=0x%08X Description=%s",
                                  static_cast<DWORD>(code), description.c_str());
                }
                block->SetBoundary(static_cast<LONG>(boundary));
                blocks->SetBoundary(static_cast<LONG>(boundary));
                break;
            }
            blocks->ReleaseBlockPart(part);
            // A count above the room offered would make freeSpace negative and the fill level
            // larger than the block.
            if (bytes > static_cast<size_t>(freeSpace)) bytes = static_cast<size_t>(freeSpace);
            fillLevel += static_cast<LONG>(bytes);
            blocks->SetFillLevel(fillLevel);

            if (!result.Take(metaText)) {
                LOG_ERROR_MSG(u"raw_Read failed to parse LLD meta data");
                hr = E_FAIL;
                break;
            }
            operation.Append(result);
            if (!CopyMetaToRasterBlock(result, chunk, firstChunk, duplex)) {
                LOG_ERROR_MSG(u"raw_Read failed to copy the meta data to a RasterBlock Descriptor");
                hr = E_FAIL;
                break;
            }
            firstChunk = false;
            freeSpace -= static_cast<LONG>(bytes);

            // The sizes come from the driver's document: they are worked
            // out in 64 bits, so that no product of its numbers overflows.
            LONG bytesPerLine = 0;
            chunk->GetBytesPerLine(&bytesPerLine);
            chunk->GetSide(&side);
            const int64_t linesPerSide = m_chunkFields.Current().linesPerSide;
            // A chunk holding both sides needs room for a full strip of each: 1000 bytes per line
            // and 16 lines per side ask for 32000 bytes, and with less left the block is closed. A
            // line size of -1, the fallback, gives a negative product here and closes nothing.
            if (side == 2 && freeSpace < static_cast<int64_t>(bytesPerLine) * linesPerSide * 2) freeSpace = 0;
            int64_t lineSize = bytesPerLine;
            // Without a usable line size it is worked out from the pixels: 2550 pixels of 24 bits
            // make 7650 bytes.
            if (lineSize < 1) {
                LONG width = 0;
                LONG bitsPerPixel = 0;
                chunk->GetWidth(&width);
                chunk->GetBitsPerPixel(&bitsPerPixel);
                lineSize = static_cast<int64_t>(width) * bitsPerPixel / 8;
            }
            // Room for one more line, or for one of each side in duplex; once a reserve is set the
            // block header is added. A 7650-byte line in duplex needs 15300 bytes.
            int64_t needed = duplex ? lineSize * 2 : lineSize;
            if (reserveSet) needed += headerSize;
            LONG compression = -1;
            chunk->GetCompression(&compression);
            const LONG floor = compression == kCompressionJpeg ? kMinimumJpegFreeSpace : kMinimumFreeSpace;
            lastMinimum = needed > floor ? ClampToLong(needed) : floor;
            if (freeSpace < lastMinimum) freeSpace = 0;

            chunk->SetBoundary(static_cast<LONG>(boundary));
            hr = block->CopyFrom(chunk);
            if (FAILED(hr)) {
                LOG_ERROR_MSG(u"raw_Read failed to copy the RasterBlock Descriptor");
                break;
            }
            blocks->SetBoundary(static_cast<LONG>(boundary));

            if (hr == S_OK && !backgroundFetched && m_chunkFields.Current().imageFromTheStream == 1) {
                // Set before the fetch: the background is asked for once in a call, whatever the
                // answer.
                backgroundFetched = true;
                // A failed fetch parses its error into m_chunkDocument, which result refers to, so
                // the chunk's own document must not be read after it.
                hr = FetchBackground(block, background);
                // A failed fetch ends the call: the next chunk's descriptor
                // copy would otherwise answer over it.
                if (FAILED(hr)) break;
            }
            if (boundary != PYRLLD_BOUNDARY_DATA || freeSpace == 0) break;
            // In duplex a chunk that holds a single side ends its block, so the next chunk starts
            // in a new one.
            if (duplex && side != 2) break;
        }
        // The end of a block.
        if (info != nullptr && side != 2 && duplex) {
            // The same test as below, made first so that no reserve is set when the walk ends
            // here.
            if (FAILED(hr) || boundary >= level) break;
            info->SetReserveSize(lastMinimum);
            reserveSet = true;
        }
        // A boundary at or above the asked level ends the call: for level 3 a boundary of 2 goes
        // on to the next block, 3 or 4 stops.
        if (FAILED(hr) || boundary >= level) break;
        const HRESULT next = blocks->NextBlock();
        if (next != S_OK) {
            hr = next;
            break;
        }
    }
finished:
    SysFreeString(metaText);
    metaText = nullptr;
    if (walked && writeMeta) {
        // Written after a failure as well, so that the driver's error documents reach the client;
        // an earlier error keeps its place in hr.
        const HRESULT written = WriteMetadataBuffer(operation, meta, background);
        if (SUCCEEDED(hr) && FAILED(written)) hr = written;
    }
    // An S_FALSE that ended the walk counts as success here, whereas one from FirstBlock has
    // already gone back unchanged.
    if (hr == S_FALSE) hr = S_OK;
    finish();
    FUNC_TRACE_END();
    return hr;
}
