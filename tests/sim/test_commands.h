#pragma once

// Two commands that tests add to the engine's table through its extension
// point: a read and a write of any length (bytes 7-10 of the 12-byte block,
// big-endian), on opcodes the engine leaves free.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/engine/command_table.h"
#include "tests/common/sim/sim_fixture.h"

namespace simtest {

constexpr std::uint8_t kTestRead = 0xD0;
constexpr std::uint8_t kTestWrite = 0xD1;

// The bytes of the test read: byte i is i * 7 modulo 256.
std::vector<std::uint8_t> TestReadPattern(std::uint32_t length);

struct WrittenData {
    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> writes;
};

sim::CommandTable TableWithTestCommands(std::shared_ptr<WrittenData> written = std::make_shared<WrittenData>());

Block12 TestBlock(std::uint8_t opcode, std::uint32_t length);

}  // namespace simtest
