// Malformed frames from a peer: the server closes that connection and goes
// on serving everyone else; it never reads past what it received.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "tests/platform_com/local_server_fixture.h"
#include "tests/platform_com/wire_frame_bytes.h"

namespace {

using j82test::AskSampleNumber;
using j82test::frames::FrameBytes;
using j82test::frames::Framed;
using j82test::frames::Put;
using j82test::frames::PutGuid;

FrameBytes CallBody(std::uint32_t callId, std::uint64_t object, std::uint16_t method)
{
    FrameBytes body{1};
    Put(body, callId, 4);
    Put(body, object, 8);
    Put(body, method, 2);
    return body;
}

// A client that speaks the frames itself.
class RawPeer {
public:
    explicit RawPeer(const std::string& path)
    {
        m_fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::copy(path.begin(), path.end(), address.sun_path);
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~RawPeer() { close(m_fd); }
    bool Connected() const { return m_connected; }
    void Send(const FrameBytes& bytes)
    {
        ASSERT_EQ(send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // The next frame's body; empty when the peer closed (or nothing came in 5 s).
    FrameBytes Receive()
    {
        std::uint8_t header[4];
        if (!ReadExactly(header, 4)) return {};
        const std::uint32_t length = header[0] | (header[1] << 8) | (header[2] << 16) | (header[3] << 24);
        FrameBytes body(length);
        if (!ReadExactly(body.data(), length)) return {};
        return body;
    }
    // The peer closed the connection (within 5 s).
    bool Closed()
    {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1) return false;
        std::uint8_t byte = 0;
        // A peer that closes with bytes of ours unread resets the connection.
        const ssize_t got = recv(m_fd, &byte, 1, 0);
        return got == 0 || (got < 0 && errno == ECONNRESET);
    }
    // The object id of the reference at offset in a reply.
    static std::uint64_t ObjectAt(const FrameBytes& reply, size_t offset)
    {
        std::uint64_t id = 0;
        for (int i = 0; i < 8; ++i) id |= static_cast<std::uint64_t>(reply.at(offset + 1 + i)) << (8 * i);
        return id;
    }

private:
    bool ReadExactly(std::uint8_t* data, size_t size)
    {
        while (size > 0) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 5000) != 1) return false;
            const ssize_t got = recv(m_fd, data, size, 0);
            if (got <= 0) return false;
            data += got;
            size -= static_cast<size_t>(got);
        }
        return true;
    }

    int m_fd = -1;
    bool m_connected = false;
};

// Activates the class over a raw connection: the class factory's id, then
// a HAL object's id.
void MakeHal(RawPeer& peer, std::uint64_t& factory, std::uint64_t& hal)
{
    FrameBytes activate = CallBody(1, 0, 0);
    PutGuid(activate, CLSID_SampleLocalHal);
    PutGuid(activate, IID_IClassFactory);
    peer.Send(Framed(activate));
    const FrameBytes reply = peer.Receive();
    // kind, call id, result, then the reference.
    ASSERT_GE(reply.size(), 1u + 4 + 4 + 1 + 8 + 16);
    ASSERT_EQ(reply[5], 0);  // S_OK's low byte
    factory = RawPeer::ObjectAt(reply, 9);
    FrameBytes create = CallBody(2, factory, 3);
    PutGuid(create, IID_IPYRHAL);
    peer.Send(Framed(create));
    const FrameBytes made = peer.Receive();
    ASSERT_GE(made.size(), 1u + 4 + 4 + 1 + 8 + 16);
    hal = RawPeer::ObjectAt(made, 9);
}

struct BadFrame {
    const char* name;
    // The frame, given the HAL object's id.
    FrameBytes (*make)(std::uint64_t factory, std::uint64_t hal);
};

const BadFrame kBadFrames[] = {
    {"empty frame",
     [](std::uint64_t, std::uint64_t) {
         return FrameBytes{0, 0, 0, 0};
     }},
    {"length beyond the limit", [](std::uint64_t, std::uint64_t) { return FrameBytes{0xFF, 0xFF, 0xFF, 0x7F, 1, 2}; }},
    {"unknown kind",
     [](std::uint64_t, std::uint64_t) {
         return Framed(FrameBytes{9, 0, 0, 0, 0});
     }},
    {"call header cut short",
     [](std::uint64_t, std::uint64_t) {
         return Framed(FrameBytes{1, 5, 0, 0, 0, 1});
     }},
    {"activator method unknown",
     [](std::uint64_t, std::uint64_t) {
         FrameBytes b = CallBody(3, 0, 4);
         PutGuid(b, CLSID_SampleLocalHal);
         PutGuid(b, IID_IClassFactory);
         return Framed(b);
     }},
    {"release of an object never given",
     [](std::uint64_t, std::uint64_t) {
         FrameBytes b{3};
         Put(b, 0xABCDEF, 8);
         return Framed(b);
     }},
    {"method the interface lacks", [](std::uint64_t, std::uint64_t hal) { return Framed(CallBody(3, hal, 11)); }},
    {"IID cut short",
     [](std::uint64_t factory, std::uint64_t) {
         FrameBytes b = CallBody(3, factory, 3);
         Put(b, 0x7844D642, 4);
         return Framed(b);
     }},
    {"text longer than the frame",
     [](std::uint64_t, std::uint64_t hal) {
         FrameBytes b = CallBody(3, hal, 10);  // Read
         b.push_back(1);
         Put(b, 0x7FFFFFF0, 4);  // a byte length far past the end
         Put(b, 0x0041, 2);
         return Framed(b);
     }},
    {"array larger than the frame",
     [](std::uint64_t, std::uint64_t hal) {
         FrameBytes b = CallBody(3, hal, 9);  // Control
         Put(b, 0, 4);                        // code
         b.push_back(0);                      // no input text
         b.push_back(1);                      // output text wanted
         b.push_back(1);                      // an input buffer:
         Put(b, VT_ARRAY | VT_UI1, 2);
         b.push_back(1);
         Put(b, 2, 2);  // two dimensions of 0x10000 elements each
         Put(b, 0x10000, 4);
         Put(b, 0, 4);
         Put(b, 0x10000, 4);
         Put(b, 0, 4);
         b.push_back(0);  // no output buffer
         return Framed(b);
     }},
    {"flag neither 0 nor 1",
     [](std::uint64_t, std::uint64_t hal) {
         FrameBytes b = CallBody(3, hal, 8);  // UnlockScanner
         b.push_back(7);
         return Framed(b);
     }},
    {"trailing bytes after the arguments",
     [](std::uint64_t, std::uint64_t hal) {
         FrameBytes b = CallBody(3, hal, 8);
         b.push_back(1);
         b.push_back(0);
         return Framed(b);
     }},
};

class LocalServerFrames : public j82test::SampleServerTest {};

TEST_F(LocalServerFrames, AMalformedFrameClosesOnlyItsConnection)
{
    CComPtr<IPYRHAL> hal = CreateHal();
    ASSERT_TRUE(hal);
    for (const BadFrame& bad : kBadFrames) {
        SCOPED_TRACE(bad.name);
        RawPeer peer(j82test::EndpointFileOf(CLSID_SampleLocalHal));
        ASSERT_TRUE(peer.Connected());
        std::uint64_t factory = 0;
        std::uint64_t object = 0;
        MakeHal(peer, factory, object);
        peer.Send(bad.make(factory, object));
        EXPECT_TRUE(peer.Closed());
        // The server lives on and released what the peer held.
        EXPECT_TRUE(j82test::PumpUntil([&] { return AskSampleNumber(hal, kSampleLiveObjects) == 1; }));
    }
}

TEST_F(LocalServerFrames, ACallOnAnObjectNeverGivenIsAnsweredNotConnected)
{
    CComPtr<IPYRHAL> hal = CreateHal();
    ASSERT_TRUE(hal);
    RawPeer peer(j82test::EndpointFileOf(CLSID_SampleLocalHal));
    ASSERT_TRUE(peer.Connected());
    FrameBytes call = CallBody(9, 0x5555, 8);
    call.push_back(0);
    peer.Send(Framed(call));
    const FrameBytes reply = peer.Receive();
    ASSERT_EQ(reply.size(), 1u + 4 + 4);
    EXPECT_EQ(reply[0], 2);
    const std::uint32_t hr =
        reply[5] | (reply[6] << 8) | (reply[7] << 16) | (static_cast<std::uint32_t>(reply[8]) << 24);
    EXPECT_EQ(static_cast<HRESULT>(hr), CO_E_OBJNOTCONNECTED);
}

}  // namespace
