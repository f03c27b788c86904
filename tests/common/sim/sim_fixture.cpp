/*
 * Serves a simulated device and runs whole command transactions against it. Both command forms
 * send a block and then share one path for the optional data and the status. They differ in how
 * the block travels and in the status size: 3 bytes after a vendor request, 1 after a bulk write.
 * A failed phase ends the transaction, and the later results stay unset.
 */
#include "tests/common/sim/sim_fixture.h"

#include <gtest/gtest.h>

namespace simtest {

ServedDevice::ServedDevice(const std::string& name, sim::ModelProfile profile, sim::CommandTable commands)
    : device(name, std::move(profile), std::move(commands)), server(device, *sim::EndpointPath(name))
{
    // The log is shared by the process, so older entries go before the server can add new ones.
    sim::CommandLog::Instance().Clear();
    EXPECT_EQ(server.Start(), 0u);
}

std::unique_ptr<DeviceEndpointClient> ServedDevice::Connect()
{
    std::unique_ptr<DeviceEndpointClient> client;
    // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(DeviceEndpointClient::Connect(server.Endpoint(), client), 0u);
    return client;
}

sim::UsbRequestSetup EngineCommandSetup()
{
    sim::UsbRequestSetup setup;
    setup.value = 0;
    setup.index = 0;
    // Matches the size of Block12; directionIn is false because the block goes out to the device.
    setup.length = 12;
    setup.request = 4;
    setup.requestType = 0x40;
    setup.directionIn = false;
    return setup;
}

std::uint8_t Transaction::StatusByte() const
{
    if (!status || status->error != 0 || status->data.empty()) return 0xFF;
    // Taking the last byte serves both the 3-byte and the 1-byte status.
    return status->data.back();
}

namespace {

Transaction DataAndStatus(DeviceEndpointClient& client, Transaction t, std::uint32_t dataIn, std::uint32_t statusSize,
                          DWORD timeoutMs)
{
    if (t.command.error != 0) return t;
    // With dataIn at 0 the data phase is skipped and data stays empty, which differs from a phase
    // that ran and failed.
    if (dataIn > 0) {
        t.data = client.BulkIn(dataIn, timeoutMs);
        if (t.data->error != 0) return t;
    }
    t.status = client.BulkIn(statusSize, timeoutMs);
    return t;
}

}  // namespace

Transaction SecondGeneration(DeviceEndpointClient& client, const Block12& block, std::uint32_t dataIn, DWORD timeoutMs)
{
    Transaction t;
    t.command = client.VendorRequest(EngineCommandSetup(), block, timeoutMs);
    return DataAndStatus(client, std::move(t), dataIn, 3, timeoutMs);
}

Transaction Classic(DeviceEndpointClient& client, const Block10& block, std::uint32_t dataIn, DWORD timeoutMs)
{
    Transaction t;
    t.command = client.BulkOut(block, timeoutMs);
    // A short write has no error code but still ends the transaction, so StatusByte() gives 0xFF.
    if (t.command.error == 0 && t.command.transferred != 10) return t;
    return DataAndStatus(client, std::move(t), dataIn, 1, timeoutMs);
}

Block12 InquiryNew(std::uint8_t allocation) { return Block12{0xE2, 0, 0, 0, 0, 0, 0, 0, 0, 0, allocation, 0}; }

Block12 RequestSenseNew(bool askedByTestUnitReady)
{
    // Byte 10, where InquiryNew puts its allocation, is fixed at 44; byte 11 carries the flag.
    return Block12{0xE3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 44, static_cast<std::uint8_t>(askedByTestUnitReady ? 1 : 0)};
}

std::vector<sim::LogEntry> LogOf(const std::string& device) { return sim::CommandLog::Instance().EntriesOf(device); }

}  // namespace simtest
