#pragma once

// The framing every imprinter data payload starts with: bytes 0-1 zero,
// byte 2 = 1 and the payload's total length at bytes 3-6, 32-bit big-endian
// on the wire.
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr std::size_t kImprPayloadHeaderLength = 7;

// A cleared payload of totalLength bytes (at least the header) with its
// framing written big-endian.
std::vector<std::uint8_t> FramedImprPayload(std::size_t totalLength);
