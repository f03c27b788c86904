// The image read with its end-of-image conditions, and the background raster
// of both generations.
#include <algorithm>

#include "driver/device/engine_interface.h"
#include "driver/device/engine_op_helpers.h"
#include "driver/device/scanner_error_codes.h"

// The outcome of the transfer alone does not settle the result: when the READ fails, the sense in
// m_SenseData decides whether the failure is really an end condition. bEndFlag is both input and
// output. The three page values are written only on an end condition, so after a plain success or
// another failure they still hold what the caller passed.
bool CEngineInterface::ReadImageData(BYTE* pbyBuffer, DWORD dwLength, DWORD& dwBytesRead, bool& bEndFlag,
                                     DWORD& dwPageValue1, DWORD& dwPageValue2, DWORD& dwPageValue3,
                                     DWORD& dwCommandInfo, bool* pbSecondFlag)
{
    LOG_INFO_MSG(u"ReadImageData Entered.");
    if (pbSecondFlag != nullptr) *pbSecondFlag = false;
    DWORD transferred = 0;
    // Passing &transferred lets the read end short and still succeed, which is why the byte count
    // is taken from it and not from dwLength.
    bool result = m_bNewCommandSet ? ReadNew(AVDT_IMAGE_DATA, pbyBuffer, dwLength, &transferred)
                                   : Read(AVDT_IMAGE_DATA, pbyBuffer, dwLength, &transferred);
    if (result) {
        // A read that ended short with GOOD status delivered only what came.
        dwBytesRead = std::min(transferred, dwLength);
        bEndFlag = false;
    } else {
        // A failure without an end condition reports zero bytes and leaves bEndFlag as the caller
        // passed it.
        dwBytesRead = 0;
        const ImageReadEnd end = ClassifyImageReadSense(m_SenseData);
        if (end != ImageReadEnd::None) {
            // The transport keeps the data phase's byte count with the sense.
            const DWORD moved = std::min(m_SenseData.Get(SenseField::CommandInfo), dwLength);
            // bEndFlag must still hold the caller's value here, since it selects how InfoBytes is
            // counted; the switch may overwrite it only afterwards.
            dwBytesRead = ImageReadByteCount(m_SenseData.Get(SenseField::InfoBytes), dwLength, bEndFlag, moved);
            dwPageValue1 = m_SenseData.PageValue1();
            dwPageValue2 = m_SenseData.PageValue2();
            dwPageValue3 = m_SenseData.Get(SenseField::PageValue3);
            switch (end) {
            case ImageReadEnd::EndOfImage:
                bEndFlag = true;
                result = true;
                break;
            // result stays false for a blank page, yet the byte count and page values are already
            // filled in.
            case ImageReadEnd::BlankPage: bEndFlag = true; break;
            case ImageReadEnd::SideEnd:
                if (pbSecondFlag != nullptr) *pbSecondFlag = true;
                result = true;
                break;
            case ImageReadEnd::None: break;
            }
        }
    }
    dwCommandInfo = m_SenseData.Get(SenseField::CommandInfo);
    LOG_INFO_MSG(u"ReadImageData Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}

bool CEngineInterface::ReadBackgroundRaster(BYTE* pbyBuffer, DWORD dwLength)
{
    LOG_INFO_MSG(u"ReadBackgroundRaster Entered");
    // No count pointer is passed, so a raster shorter than dwLength is a failure.
    const bool result = Read(AVDT_BACKGROUND_RASTER, pbyBuffer, dwLength);
    if (J82_DATA_LOG_ON(this, LOG_INFO)) {
        _LogDataFmtInfo(u"\nBackground Raster: %s", engine_ops::BytesText(pbyBuffer, dwLength).c_str());
    }
    LOG_INFO_MSG(u"ReadBackgroundRaster Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}

bool CEngineInterface::ReadBackgroundRasterNew(BYTE* pbyBuffer, DWORD dwLength)
{
    LOG_INFO_MSG(u"ReadBackgroundRasterNew Entered");
    const bool result = ReadNew(AVDT_BACKGROUND_RASTER, pbyBuffer, dwLength);
    if (m_bBackgroundCheck && pbyBuffer != nullptr &&
        BackgroundRasterIsCovered(std::span<const BYTE>(pbyBuffer, dwLength),
                                  std::span<const BYTE, 9>(m_BackgroundReference))) {
        // Zeroing comes before the log, so the dump below shows what the caller receives; result
        // keeps the outcome of the read.
        std::fill_n(pbyBuffer, dwLength, BYTE{0});
    }
    if (J82_DATA_LOG_ON(this, LOG_INFO)) {
        _LogDataFmtInfo(u"\nBackground Raster: %s", engine_ops::BytesText(pbyBuffer, dwLength).c_str());
    }
    LOG_INFO_MSG(u"ReadBackgroundRasterNew Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}
