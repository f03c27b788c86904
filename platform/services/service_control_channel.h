#pragma once

// Internal: how a control reaches the process of a running service. The
// service's dispatcher listens on an endpoint named after the system root
// and the service (a Unix-domain socket in the abstract namespace, gone with
// the process); the sender connects, checks by the peer's credentials that
// the listener is the service's reported process, sends one request and
// waits, bounded, for the handler's answer. The dispatcher takes controls
// only from its own user (or the superuser).
//
// Request, little-endian: control (4 bytes), event type (4), length of the
// event data (4), then that many bytes of event data. Answer: the handler's
// result (4 bytes).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/win_types.h"

namespace platform::services {

inline constexpr size_t kControlRequestHeaderSize = 12;
inline constexpr size_t kControlAnswerSize = 4;
// Event data of any control stays below this.
inline constexpr size_t kMaxControlEventData = 4096;

struct ControlRequest {
    DWORD control = 0;
    DWORD eventType = 0;
    std::vector<BYTE> eventData;
};

std::vector<BYTE> EncodeControlRequest(const ControlRequest& request);
// False when the bytes are not one whole request.
bool DecodeControlRequest(const BYTE* bytes, size_t size, ControlRequest& request);

enum class DeliveryResult {
    Answered,    // the handler ran; answer holds its result
    NoEndpoint,  // no dispatcher listens for the service
    WrongPeer,   // the listener is not the service's reported process
    TimedOut,    // no answer within the bound
};

// Sends the request to the service's dispatcher; expectedPid 0 skips the
// peer check.
DeliveryResult DeliverControl(const std::u16string& serviceName, std::uint32_t expectedPid,
                              const ControlRequest& request, DWORD& answer);

// Whether a dispatcher of the process expectedPid listens for the service.
bool ControlEndpointListens(const std::u16string& serviceName, std::uint32_t expectedPid);

// The dispatcher's side.
class ControlEndpoint {
public:
    // Null when the endpoint cannot be made (another process holds it).
    static std::unique_ptr<ControlEndpoint> Listen(const std::u16string& serviceName);
    ~ControlEndpoint();
    ControlEndpoint(const ControlEndpoint&) = delete;
    ControlEndpoint& operator=(const ControlEndpoint&) = delete;

    int Descriptor() const { return m_listener; }
    // Takes one waiting connection and its request; -1 when there is none
    // or it brought no whole request within a bounded wait.
    int Accept(ControlRequest& request);
    static void Answer(int connection, DWORD result);

private:
    explicit ControlEndpoint(int listener) : m_listener(listener) {}
    int m_listener;
};

}  // namespace platform::services
