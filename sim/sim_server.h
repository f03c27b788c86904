#pragma once

// Serves one simulated device on its Unix-domain endpoint (the wire protocol
// of platform/devices/wire/frame_layout.h), on a thread of its own: in a
// test's process or in the j82-sim program. Any number of clients (device
// handles) at once.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/base/win_types.h"
#include "sim/engine/simulated_device.h"

namespace sim {

class SimServer {
public:
    // The device must outlive the server.
    SimServer(SimulatedDevice& device, std::string endpoint);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Binds the endpoint (creating its folder; a left-over socket nobody
    // serves is replaced) and starts serving: 0, 183 when another server
    // serves it (or a file that is no socket is in the way), 123 when the
    // path does not fit a socket address, or another Win32 error.
    DWORD Start();
    // Closes every connection (their clients see pending requests fail with
    // 1167), removes the endpoint and ends the thread; returns within a
    // bounded wait. Also done by the destructor.
    void Stop();

    const std::string& Endpoint() const;
    // Frames refused as malformed since Start.
    std::size_t RefusedFrames() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace sim
