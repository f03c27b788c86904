// The NVRAM block of CEngineInterface: the classic READ and SEND of the
// 167-byte block, the second generation's sized READ and headed SEND, and
// WriteNVRAM, which sends in the generation in force.
#include <new>
#include <string>
#include <vector>

#include "driver/device/engine_interface.h"
#include "driver/device/engine_op_helpers.h"
#include "support/utilities/format_utils.h"

using engine_ops::Received;
using engine_ops::TrueFalse;

namespace {

// Enough to reach bytes 2-4, from which NVRAMNewLayout takes the size of the whole reply.
constexpr DWORD kNVRAMNewHeaderLength = 5;

// A byte run of the block as text for the dump (a zero byte ends it).
std::u16string NVRAMRunText(std::span<const std::uint8_t> run)
{
    std::u16string text;
    for (std::uint8_t b : run) {
        if (b == 0) break;
        // Each byte is widened to one character as it is, with no code page conversion.
        text.push_back(static_cast<char16_t>(b));
    }
    return text;
}

}  // namespace

// On failure nvram keeps its previous contents, unlike ReadNVRAMNew, which clears it first.
bool CEngineInterface::ReadNVRAM(EngineNVRAMData& nvram)
{
    LOG_INFO_MSG(u"ReadNVRAM Entered");
    std::array<BYTE, EngineNVRAMData::kSize> reply{};
    DWORD received = 0;
    const bool result = Read(AVDT_READ_NVRAM, reply.data(), static_cast<DWORD>(reply.size()), &received);
    if (result) {
        // Only the bytes received are converted, so fields beyond a short reply come out as 0.
        nvram = NVRAMFromWire(Received(reply, received));
        LogNVRAM(nvram);
    }
    LOG_INFO_MSG(u"ReadNVRAM Exit. [%s]", TrueFalse(result));
    return result;
}

// Reads twice with the same data type: a 5-byte READ to learn the size, then a READ of the whole
// reply, header included, from which the block is cut out at the layout's offset.
bool CEngineInterface::ReadNVRAMNew(EngineNVRAMData& nvram)
{
    LOG_INFO_MSG(u"ReadNVRAMNew Entered");
    // Cleared before anything can fail, so the caller never keeps stale values: a failed READ or a
    // reply without a body leaves zeros.
    nvram.Clear();
    std::array<BYTE, kNVRAMNewHeaderLength> header{};
    DWORD received = 0;
    bool result = ReadNew(AVDT_READ_NVRAM, header.data(), kNVRAMNewHeaderLength, &received);
    const NVRAMNewReplyLayout layout = NVRAMNewLayout(Received(header, received));
    // A size of 5 or less means there is no block to fetch. The method then still returns true,
    // with the block cleared, so success alone does not prove that data arrived.
    if (result && layout.HasBody()) {
        std::vector<BYTE> reply;
        try {
            // The size comes from the engine and can be up to 65535 bytes, so the buffer is
            // allocated to fit. Running out of memory becomes a false result here instead of an
            // exception reaching the caller.
            reply.assign(layout.size, 0);
        } catch (const std::bad_alloc&) {
            result = false;
        }
        // The count in received is replaced by that of this READ, and it bounds the conversion
        // below.
        if (result) result = ReadNew(AVDT_READ_NVRAM, reply.data(), layout.size, &received);
        if (result) {
            nvram = NVRAMFromNewReply(Received(reply, received), layout);
            LogNVRAM(nvram);
        }
    }
    LOG_INFO_MSG(u"ReadNVRAMNew Exit. [%s]", TrueFalse(result));
    return result;
}

bool CEngineInterface::SendNVRAM(const EngineNVRAMData& nvram)
{
    LOG_INFO_MSG(u"SendNVRAM Entered");
    const auto wire = NVRAMToWire(nvram);
    const bool result = Send(AVDT_SEND_NVRAM, kNVRAMQualifier, wire.data(), static_cast<DWORD>(wire.size()));
    LOG_INFO_MSG(u"SendNVRAM Exit. [%s]", TrueFalse(result));
    return result;
}

// SendNew takes no qualifier, so kNVRAMQualifier travels inside the payload, at bytes 5-6, instead
// of as an argument as in SendNVRAM.
bool CEngineInterface::SendNVRAMNew(const EngineNVRAMData& nvram)
{
    LOG_INFO_MSG(u"SendNVRAMNew Entered");
    const auto payload = BuildSendNVRAMNewPayload(nvram);
    const bool result = SendNew(AVDT_SEND_NVRAM, payload.data(), static_cast<DWORD>(payload.size()));
    LOG_INFO_MSG(u"SendNVRAMNew Exit. [%s]", TrueFalse(result));
    return result;
}

// m_bNewCommandSet picks the payload form as well as the command, so callers pass the block in
// host order in either case.
bool CEngineInterface::WriteNVRAM(const EngineNVRAMData& nvram)
{
    LOG_INFO_MSG(u"WriteNVRAM Entered");
    const EngineNVRAMData copy = nvram;
    const bool result = m_bNewCommandSet ? SendNVRAMNew(copy) : SendNVRAM(copy);
    LOG_INFO_MSG(u"WriteNVRAM Exit. [%s]", TrueFalse(result));
    return result;
}

// Lists the fields up to FormalName; those behind it, such as PowerOffTime, ERPTime and
// CleanCounter, are not in the dump.
void CEngineInterface::LogNVRAM(const EngineNVRAMData& nvram)
{
    // Leaves early so that the text is not built when data logging is off.
    if (!J82_DATA_LOG_ON(this, LOG_INFO)) return;
    using namespace NVRAMField;
    // Taking unsigned lets one helper serve byte, 16-bit and 32-bit fields alike.
    const auto number = [](const char16_t* format, unsigned value) { return FormatString(format, value); };
    std::u16string text;
    text += number(u"Pad Scan Count: %d\n", nvram.Get(PadScanCount));
    text += number(u"ADF Single Mode Scan Count: %d\n", nvram.Get(ADFSingleModeScanCount));
    text += number(u"ADF Duplex Mode Scan Count: %d\n", nvram.Get(ADFDuplexModeScanCount));
    text += number(u"Fletbed Scan Count: %d\n", nvram.Get(FletbedScanCount));
    text += number(u"Leading Edge Fletbed: %d\n", nvram.Get(LeadingEdgeFletbed));
    text += number(u"Side Edge Fletbed: %d\n", nvram.Get(SideEdgeFletbed));
    text += number(u"Leading Edge ADF Front Page: %d\n", nvram.Get(LeadingEdgeADFFrontPage));
    text += number(u"Side Edge ADF Front Page: %d\n", nvram.Get(SideEdgeADFFrontPage));
    text += number(u"Leading Edge ADF Rear Page: %d\n", nvram.Get(LeadingEdgeADFRearPage));
    text += number(u"Side Edge ADF Rear Page: %d\n", nvram.Get(SideEdgeADFRearPage));
    text += number(u"Born Month: %d\n", nvram.Get(BornMonth));
    text += number(u"Born Day: %d\n", nvram.Get(BornDay));
    text += number(u"Born Year: %d\n", nvram.Get(BornYear));
    text += number(u"First Scan Month: %d\n", nvram.Get(FirstScanMonth));
    text += number(u"First Scan Day: %d\n", nvram.Get(FirstScanDay));
    text += number(u"First Scan Year: %d\n", nvram.Get(FirstScanYear));
    text += number(u"Vertical Magnification: %d\n", nvram.Get(VerticalMagnification));
    text += number(u"Horizontal Magnification: %d\n", nvram.Get(HorizontalMagnification));
    text += number(u"CCD Type: %d\n", nvram.Get(CCDType));
    text += number(u"Scan Speed: %d\n", nvram.Get(ScanSpeed));
    // The run may fill all 24 bytes without a terminating zero, so it is copied into a string
    // before it is formatted as text.
    text += FormatString(u"SN: %24.24s\n", NVRAMRunText(nvram.Get(SN)).c_str());
    text += number(u"Power Saving Time: %d\n", nvram.Get(PowerSavingTime));
    text += number(u"Auto Feed: %d\n", nvram.Get(AutoFeed));
    text += number(u"Roller Count: %d\n", nvram.Get(RollerCount));
    text += number(u"Multifeed Count: %d\n", nvram.Get(MultifeedCount));
    text += number(u"Jam Count: %d\n", nvram.Get(JamCount));
    text += FormatString(u"Identify Info: %16.16s\n", NVRAMRunText(nvram.Get(IdentifyInfo)).c_str());
    text += FormatString(u"Formal Name: %16.16s\n\n", NVRAMRunText(nvram.Get(FormalName)).c_str());
    // Passed as an argument, not as the format, so a percent sign in the engine's text is printed
    // as it stands.
    _LogDataFmtInfo(u"%s", text.c_str());
}
