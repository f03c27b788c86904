/*
 * Each id is its own atomic, so two reads during a set may pair an old id with a new one.
 */
#include "driver/firmware/default_firmware_ids.h"

#include <atomic>

namespace {

std::atomic<unsigned> g_masterId{0};
std::atomic<unsigned> g_slaveId{0};

}  // namespace

void SetDefaultFirmwareIds(unsigned masterId, unsigned slaveId)
{
    g_masterId = masterId;
    g_slaveId = slaveId;
}

unsigned DefaultMasterFirmwareId() { return g_masterId; }
unsigned DefaultSlaveFirmwareId() { return g_slaveId; }
