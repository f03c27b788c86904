// libFuzzer target: the engine's identity, NVRAM and sense reply parsers over
// arbitrary device bytes. Built and run by scripts/fuzz-engine-replies with
// AddressSanitizer: every reply is handed over in a buffer of exactly its
// length, so any read beyond what the device sent is reported.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "driver/device/engine_identity_reply.h"
#include "driver/device/engine_nvram_data.h"
#include "driver/device/engine_sense_data.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

Bytes Prefix(const std::uint8_t* data, std::size_t size, std::size_t length)
{
    return Bytes(data, data + (length < size ? length : size));
}

void FuzzIdentityNew(const std::uint8_t* data, std::size_t size)
{
    // The first command's bytes, then the body as the device sent it, cut
    // where the planned read would have stopped.
    const Bytes header = Prefix(data, size, kInquiryHeaderLength);
    const InquiryNewPlan plan = PlanInquiryNewBody(header);
    if (plan.step == InquiryNewStep::ReadBody) {
        Require(plan.allocationLength != 0 && plan.bufferSize >= plan.announcedLength);
    }
    const Bytes body = Prefix(data, size, plan.step == InquiryNewStep::ReadBody ? plan.allocationLength : size);

    EngineInquiryData once;
    once.bytes.fill(0xA5);
    ConvertInquiryNewReply(body, once);
    EngineInquiryData twice = once;
    ConvertInquiryNewReply(body, twice);
    Require(once == twice);

    const Bytes whole(data, data + size);
    EngineInquiryData block;
    ConvertInquiryNewReply(whole, block);
}

void FuzzIdentityClassic(const std::uint8_t* data, std::size_t size)
{
    EngineInquiryData block;
    block.bytes.fill(0x5A);
    const Bytes header = Prefix(data, size, kInquiryHeaderLength);
    ApplyClassicInquiryReply(block, header);
    const Bytes full = Prefix(data, size, ClassicInquiryFullLength(block.Get(InquiryField::AdditionalLength)));
    ApplyClassicInquiryReply(block, full);
    for (std::size_t i = full.size(); i < EngineInquiryData::kSize; ++i) {
        Require(block.bytes[i] == 0x5A);
    }
}

void FuzzNVRAM(const std::uint8_t* data, std::size_t size)
{
    const Bytes header = Prefix(data, size, 5);
    const NVRAMNewReplyLayout layout = NVRAMNewLayout(header);
    const Bytes reply = Prefix(data, size, layout.size);
    const EngineNVRAMData block = NVRAMFromNewReply(reply, layout);
    if (!layout.HasBody()) {
        Require(block == EngineNVRAMData{});
    }

    const Bytes wire = Prefix(data, size, EngineNVRAMData::kSize);
    const EngineNVRAMData classic = NVRAMFromWire(wire);
    if (wire.size() == EngineNVRAMData::kSize) {
        const auto back = NVRAMToWire(classic);
        Require(Bytes(back.begin(), back.end()) == wire);
    }
    const auto payload = BuildSendNVRAMNewPayload(classic);
    Require(payload[4] == kNVRAMNewPayloadLength);
}

void FuzzSense(const std::uint8_t* data, std::size_t size)
{
    EngineSenseData classic;
    ApplyClassicSenseReply(classic, Prefix(data, size, 32));
    ApplyClassicSenseReply(classic, Prefix(data, size, 22));
    const EngineSenseData sense = ConvertSenseNewReply(Prefix(data, size, 44));
    Require(sense.PageValue1() <= 0xFFFFFF && sense.PageValue2() <= 0xFFFFFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzIdentityNew(data, size);
    FuzzIdentityClassic(data, size);
    FuzzNVRAM(data, size);
    FuzzSense(data, size);
    return 0;
}
