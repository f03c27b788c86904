/*
 * Checks the recording layer that stands between a client and the real raster-buffer components:
 * it logs calls as text, passes them on, and can be scripted to fail instead. The fixture first
 * makes a block set with the real components, then switches recording on, so objects made later by
 * the same CLSIDs are recording wrappers. Both kinds meet in one shared buffer, found by its name,
 * and that lets a test confirm through the unrecorded set what the recorded calls really did.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/wide_string.h"
#include "tests/common/rasterbuffers/raster_buffers_server.h"
#include "tests/fakes/recording_rasterbuffers/recording_registration.h"

namespace {

using j82test::Make;
using recording_rasterbuffers::RecordingRegistration;

class Recording : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_server.Registered(), S_OK);
        // The client's buffer, made by the real components before recording.
        m_client = Make<IRasterBlocks>(CLSID_RasterBlocks);
        ASSERT_EQ(m_client->Initialize(4096, 2), S_OK);
        CComPtr<IVBuffer> buffer;
        ASSERT_EQ(m_client->GetBuffer(&buffer), S_OK);
        m_name = j82test::NameOf(buffer);
        // Starts only after the client's set and buffer exist, so their creation and calls stay
        // out of the log and the numbering of recorded objects begins at 1.
        m_recording.emplace();
        ASSERT_EQ(m_recording->Result(), S_OK);
    }

    j82test::RasterBuffersServer m_server;
    CComPtr<IRasterBlocks> m_client;
    std::string m_name;
    // Declared last and so destroyed first, while the server's library and COM are still there.
    std::optional<RecordingRegistration> m_recording;
};

TEST_F(Recording, RecordsEveryCallInOrderAndForwardsItToTheRealComponents)
{
    auto buffer = Make<IVBuffer>(CLSID_VBuffer);
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->Open(CComBSTR(platform::Widen(m_name))), S_OK);
    auto blocks = Make<IRasterBlocks>(CLSID_RasterBlocks);
    ASSERT_EQ(blocks->AttachBuffer(buffer), S_OK);
    auto chunk = Make<IRasterBlockDescriptor>(CLSID_RasterBlockDescriptor);
    // Asked from the wrapper, not created, so no "create" line appears for it and its calls are
    // logged under "RasterBlocks#1.Descriptor".
    CComQIPtr<IRasterBlockDescriptor> blockDescriptor(blocks);
    CComQIPtr<IRasterBlockInfo> info(blocks);
    ASSERT_TRUE(blockDescriptor && info);
    // Taken from the call itself and used in the expected log, so the test doesn't depend on the
    // header's layout.
    LONG headerSize = 0;
    ASSERT_EQ(info->GetHeaderSize(&headerSize), S_OK);
    ASSERT_EQ(blocks->FirstBlock(), S_OK);
    BYTE* part = nullptr;
    ASSERT_EQ(blocks->MapBlockPart(0, 4096, &part), S_OK);
    part[0] = 'J';
    ASSERT_EQ(blocks->ReleaseBlockPart(part), S_OK);
    ASSERT_EQ(blocks->SetFillLevel(100), S_OK);
    ASSERT_EQ(chunk->SetSide(2), S_OK);
    ASSERT_EQ(blockDescriptor->CopyFrom(chunk), S_OK);
    ASSERT_EQ(blockDescriptor->SetBoundary(3), S_OK);
    ASSERT_EQ(blocks->SetBoundary(3), S_OK);
    CComPtr<IVBuffer> again;
    ASSERT_EQ(blocks->GetBuffer(&again), S_OK);
    EXPECT_EQ(again.p, buffer.p) << "the wrapper it was given";

    // Objects are numbered by class in order of creation, and results follow the arrow. Mapped
    // memory appears as part#1 because its address would differ between runs.
    const std::vector<std::string> expected = {
        "create VBuffer#1",
        "VBuffer#1.Open(\"" + m_name + "\") = 0x00000000",
        "create RasterBlocks#1",
        "RasterBlocks#1.AttachBuffer(VBuffer#1) = 0x00000000",
        "create RasterBlockDescriptor#1",
        "RasterBlocks#1.GetHeaderSize() = 0x00000000 -> " + std::to_string(headerSize),
        "RasterBlocks#1.FirstBlock() = 0x00000000",
        "RasterBlocks#1.MapBlockPart(0, 4096) = 0x00000000 -> part#1",
        "RasterBlocks#1.ReleaseBlockPart(part#1) = 0x00000000",
        "RasterBlocks#1.SetFillLevel(100) = 0x00000000",
        "RasterBlockDescriptor#1.SetSide(2) = 0x00000000",
        "RasterBlocks#1.Descriptor.CopyFrom(RasterBlockDescriptor#1) = 0x00000000",
        "RasterBlocks#1.Descriptor.SetBoundary(3) = 0x00000000",
        "RasterBlocks#1.SetBoundary(3) = 0x00000000",
        "RasterBlocks#1.GetBuffer() = 0x00000000 -> VBuffer#1",
    };
    EXPECT_EQ(m_recording->Log().Calls(), expected);

    // The real components did the work: the client's set sees it.
    ASSERT_EQ(m_client->FirstBlock(), S_OK);
    LONG value = 0;
    ASSERT_EQ(m_client->GetFillLevel(&value), S_OK);
    EXPECT_EQ(value, 100);
    CComQIPtr<IRasterBlockDescriptor> clientDescriptor(m_client);
    ASSERT_EQ(clientDescriptor->GetSide(&value), S_OK);
    EXPECT_EQ(value, 2);
}

TEST_F(Recording, ScriptedCallsAndCreationsFailWithoutReachingTheComponents)
{
    // Scripts go by class and method without an object number, so they are in place before the set
    // exists. Initialize and GetCurrentBlock have no script and still reach the real set.
    m_recording->Log().Script("RasterBlocks.FirstBlock", S_FALSE);
    m_recording->Log().Script("RasterBlocks.MapBlockPart", E_OUTOFMEMORY);
    auto blocks = Make<IRasterBlocks>(CLSID_RasterBlocks);
    ASSERT_EQ(blocks->Initialize(100, 1), S_OK);
    EXPECT_EQ(blocks->FirstBlock(), S_FALSE);
    // Non-null at first, to show that a scripted failure clears the out pointer as a real one
    // would.
    BYTE* part = reinterpret_cast<BYTE*>(1);
    EXPECT_EQ(blocks->MapBlockPart(0, 10, &part), E_OUTOFMEMORY);
    EXPECT_EQ(part, nullptr);
    LONG index = 0;
    ASSERT_EQ(blocks->GetCurrentBlock(&index), S_OK);
    EXPECT_EQ(index, -1) << "the scripted FirstBlock never reached the set";

    m_recording->FailCreation(CLSID_VBuffer, E_OUTOFMEMORY);
    CComPtr<IVBuffer> buffer;
    EXPECT_EQ(buffer.CoCreateInstance(CLSID_VBuffer, nullptr, CLSCTX_ALL), E_OUTOFMEMORY);
    const std::vector<std::string> tail = {"RasterBlocks#1.GetCurrentBlock() = 0x00000000 -> -1",
                                           "create VBuffer failed"};
    const auto calls = m_recording->Log().Calls();
    // Guards the step back from the end below, which needs at least two entries.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()), tail);
    // A scripted call is logged like any other, with the scripted result: 0x00000001 is S_FALSE.
    EXPECT_EQ(m_recording->Log().CallsOf("RasterBlocks#1.FirstBlock"),
              std::vector<std::string>{"RasterBlocks#1.FirstBlock() = 0x00000001"});
}

}  // namespace
