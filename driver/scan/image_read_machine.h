#pragma once

// The image read state machine of a driver object: one chunk of the batch
// per call of the object's Read, with the batch's and the page's start, the
// chunk's read, accounting and markers, the image's, the page's and the
// batch's end, and the failure path. It keeps the batch's read state and the
// metadata text kept for each side; the session state, the engine, the
// settings and the operations a read calls (PrepareScan, MediaCheck,
// ReadImageData, GenerateMetaData, the background's fill and cut) are the
// driver object's, which owns one machine and hands Read to it.
#include "driver/scan/image_read_call.h"
#include "driver/scan/state/image_read_state.h"
#include "driver/scan/state/side_document_text.h"
#include "platform/windows.h"

class CPYREngineLLD;
class CScannerSettings_Engine;
struct ChunkMetadata;

class ImageReadMachine {
public:
    explicit ImageReadMachine(CPYREngineLLD& lld) : m_lld(lld) {}
    ImageReadMachine(const ImageReadMachine&) = delete;
    ImageReadMachine& operator=(const ImageReadMachine&) = delete;

    // The driver object's Read once the session is locked: the arguments as
    // it received them; 0 or the result code. A failure is raised inside as
    // LLDError and ends here, after the failure path.
    DWORD Read(BYTE* pbyBufferOut, size_t* pstActualSizeOut, BSTR* pstrMetaOut, DWORD* pdwBoundary);

    // The batch's read state, which the page's preparation reads and sets
    // as well.
    ScanReadState& State() { return m_Scan; }

private:
    DWORD ReadSteps(ImageReadCall& call);
    void StartBatch();
    DWORD StartPage(ImageReadCall& call);
    bool StartImage(ImageReadCall& call);
    void SizeChunk(ImageReadCall& call);
    void DeliverFill(ImageReadCall& call);
    void ReadChunk(ImageReadCall& call);
    void AccountChunk(ImageReadCall& call);
    void AppendMarkers(ImageReadCall& call);
    void EndImage(ImageReadCall& call);
    void PrepareNextSheet(ImageReadCall& call);
    void WriteChunkMetadata(ImageReadCall& call, DWORD lines, DWORD bytes, bool endOfImage);
    // The chunk's document as GenerateMetaData writes it: from the side's
    // kept document when only the chunk's place in the side changed
    // (side_document_text.h), else written anew and kept for the side.
    bool WriteSideMetaData(CScannerSettings_Engine& settings, const ChunkMetadata& chunk, BSTR* pstrMetaData);
    void FinishChunk(ImageReadCall& call);
    void EndBatchUnits(ImageReadCall& call, DWORD& result);
    void FailRead(ImageReadCall& call, DWORD code);
    void DeferError(DWORD code);

    CPYREngineLLD& m_lld;
    // The batch's read state (image_read_state.h).
    ScanReadState m_Scan;
    // The last document kept of each side (front, back).
    SideDocumentText m_SideDocument[2];
};
