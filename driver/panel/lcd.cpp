// SendLCDString and WriteToLCD: a text line and display frames for the
// scanner's LCD (second command generation).
#include <algorithm>
#include <vector>

#include "driver/api/lld_result_codes.h"
#include "driver/common/wide_to_narrow.h"
#include "driver/device/engine_generation_ops.h"
#include "driver/panel/lcd_frame_request.h"
#include "driver/pyr_engine_lld.h"

namespace {

// The string record: byte 2 = 1, bytes 3-4 the record length and 5-6 the
// line (host order, low byte first), byte 8 the text's length, the narrow
// text from byte 11.
constexpr std::size_t kStringFormatByte = 2;
constexpr std::size_t kStringLengthField = 3;
constexpr std::size_t kStringLineField = 5;
constexpr std::size_t kStringTextLengthByte = 8;
constexpr std::size_t kStringTextOffset = 11;
// The text may fill the record from byte 11 to its end. The assertion below pins this at 254,
// which also keeps the length within its single byte.
constexpr std::size_t kLongestLCDText = kLCDStringRecordLength - kStringTextOffset;
static_assert(kLongestLCDText == 254);

// The display block: the frame number at bytes 7-8 (host order), the frame
// count at byte 9, the frames from byte 10.
constexpr std::size_t kFrameNumberField = 7;
constexpr std::size_t kFrameCountByte = 9;
static_assert(kLCDDisplayHeaderLength == 10);
// Added to the requested frame number before it is sent: frame 3 goes out as 4003.
constexpr long long kFrameNumberBase = 4000;
// The count travels in one byte, so 255 is the most it can express.
constexpr long long kMostFrames = 255;

// Writes the low byte first whatever the alignment of the target: 265, or 0x0109, becomes 09 01.
void StoreHostWord(BYTE* at, WORD value)
{
    at[0] = static_cast<BYTE>(value & 0xFF);
    at[1] = static_cast<BYTE>(value >> 8);
}

}  // namespace

DWORD CPYREngineLLD::SendLCDString(WORD wLine, const WCHAR* strText)
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"SendLCDString");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result, u"wLine = %d", static_cast<int>(wLine));
    // The limit applies to the narrow bytes, not to the wide characters, so the text has to be
    // converted before it can be measured. Null is refused below, while an empty text is accepted
    // and sent with length 0.
    const std::string text = strText != nullptr ? WideToNarrow(strText) : std::string();
    if (strText == nullptr || text.size() > kLongestLCDText) {
        LOG_ERROR_MSG(u"SendLCDString failed because the text has %d bytes", static_cast<int>(text.size()));
        result = LLD_ERR_INVALID_PARAMETER;
    } else {
        // Starting from zeros leaves the bytes not set below, and the space after a short text, as
        // zero; the record goes out at its full length whatever the text's size.
        std::array<BYTE, kLCDStringRecordLength> record{};
        record[kStringFormatByte] = 1;
        StoreHostWord(&record[kStringLengthField], static_cast<WORD>(kLCDStringRecordLength));
        StoreHostWord(&record[kStringLineField], wLine);
        record[kStringTextLengthByte] = static_cast<BYTE>(text.size());
        std::copy(text.begin(), text.end(), record.begin() + kStringTextOffset);
        m_EngineScanner.m_dwTimeout = m_dwNormalTimeout;
        if (!SendLCDStringOfGeneration(m_EngineScanner, record)) {
            LOG_ERROR_MSG(u"SendLCDString failed because SendLCDSpecifyStringData failed");
            result = m_EngineScanner.m_dwLastError;
        }
    }
    FUNC_TRACE_END();
    return result;
}

DWORD CPYREngineLLD::WriteToLCD(const void* pvBufIn, size_t stSizeIn, const WCHAR* strXMLIn)
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"WriteToLCD");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result, u"stSizeIn = %d, strXMLIn = %s", static_cast<int>(stSizeIn),
                     strXMLIn != nullptr ? strXMLIn : u"(null)");
    // The request must begin with F and a number, optionally followed by N and a count: "F3N2"
    // asks for two frames starting at frame 3. Anything else yields no request.
    const std::optional<LCDFrameRequest> request = ParseLCDFrameRequest(strXMLIn);
    if (!request) {
        LOG_ERROR_MSG(u"WriteToLCD failed because no frame number was given");
        result = LLD_ERR_NOT_IMPLEMENTED;
    } else if (request->frameCount <= 0 || request->frameCount > kMostFrames) {
        // This has to be settled before the frame bytes are computed: a negative count cast to
        // size_t would become a huge number.
        LOG_ERROR_MSG(u"WriteToLCD failed because of the frame count");
        result = LLD_ERR_INVALID_PARAMETER;
    } else if (request->firstFrame + kFrameNumberBase < 0 || request->firstFrame + kFrameNumberBase > 0xFFFF) {
        // The shifted number must fit a WORD, so first frames from -4000 to 61535 are accepted.
        // The sum is made in long long and the parser stops growing its numbers early, so it
        // cannot overflow.
        LOG_ERROR_MSG(u"WriteToLCD failed because of the frame number");
        result = LLD_ERR_INVALID_PARAMETER;
    } else if (const std::size_t frameBytes = static_cast<std::size_t>(request->frameCount) * kLCDFrameLength;
               pvBufIn == nullptr || stSizeIn < frameBytes) {
        LOG_ERROR_MSG(u"WriteToLCD failed because %d bytes do not hold %d frames", static_cast<int>(stSizeIn),
                      static_cast<int>(request->frameCount));
        result = LLD_ERR_INVALID_PARAMETER;
    } else {
        // Only the frames the request counts are taken from the input.
        std::vector<BYTE> block(kLCDDisplayHeaderLength + frameBytes, 0);
        // Frame 3 becomes 4003, or 0x0FA3, stored as A3 in byte 7 and 0F in byte 8.
        StoreHostWord(&block[kFrameNumberField], static_cast<WORD>(request->firstFrame + kFrameNumberBase));
        block[kFrameCountByte] = static_cast<BYTE>(request->frameCount);
        const BYTE* input = static_cast<const BYTE*>(pvBufIn);
        // The size check above guarantees that the input holds this many bytes, and the block was
        // sized for the header plus exactly these frames.
        std::copy(input, input + frameBytes, block.begin() + kLCDDisplayHeaderLength);
        m_EngineScanner.m_dwTimeout = m_dwNormalTimeout;
        if (!SendLCDDisplayOfGeneration(m_EngineScanner, block.data(), static_cast<DWORD>(block.size()))) {
            LOG_ERROR_MSG(u"WriteToLCD failed because SendLCDDisplayData failed");
            result = m_EngineScanner.m_dwLastError;
        }
    }
    FUNC_TRACE_END();
    return result;
}
