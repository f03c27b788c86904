// A chunk's metadata document from its side's kept document where only the
// chunk's place in the side changed, else from GenerateMetaData.
#include "driver/pyr_engine_lld.h"
#include "driver/scan/image_read_machine.h"
#include "driver/scan/metadata_window_values.h"

bool ImageReadMachine::WriteSideMetaData(CScannerSettings_Engine& settings, const ChunkMetadata& chunk,
                                         BSTR* pstrMetaData)
{
    if (pstrMetaData == nullptr) return false;
    SideDocumentText& kept = m_SideDocument[chunk.backSide ? 1 : 0];
    if (chunk.endOfImage) {
        // The last chunk of an image says what the image came to.
        kept.Forget();
        return m_lld.GenerateMetaData(settings, chunk, pstrMetaData);
    }
    const SideDocumentKey key =
        SideDocumentKeyOf(chunk, settings.CurrentSettingsRevision(),
                          IsOverScan(chunk.window, settings.InquiryData(), settings.TruncationInUse().first),
                          settings.HasTwoSourceTypes());
    const SideDocumentValues values = SideDocumentValuesOf(chunk);
    if (kept.Matches(key)) {
        *pstrMetaData = kept.Write(values);
        if (*pstrMetaData != nullptr) return true;
    }
    if (!m_lld.GenerateMetaData(settings, chunk, pstrMetaData)) {
        kept.Forget();
        return false;
    }
    // A document the kept text cannot be cut from is written anew each time.
    kept.Learn(key, std::u16string_view(*pstrMetaData, SysStringLen(*pstrMetaData)), values);
    return true;
}
