#pragma once

// Internal: the endpoint of a local server's class: a Unix-domain socket
// in the system root, "com/{CLSID}". While it is published, a thread
// accepts the connections of clients; each one is served until it closes.
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/com/guid.h"

namespace platform::com::marshal {

// Where the class's endpoint is (its folder is made when missing).
std::string EndpointPath(REFCLSID clsid);

class Endpoint {
public:
    // Null (errno set) when the socket cannot be made.
    static std::unique_ptr<Endpoint> Publish(REFCLSID clsid);
    // Stops accepting and withdraws the file. Connections already made stay.
    ~Endpoint();
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    // Withdraws the file only (at process end, when threads are not joined).
    void RemoveFile();

private:
    Endpoint(std::string path, int listener, int wake, std::uint64_t inode);
    void AcceptLoop();

    std::string m_path;
    int m_listener;
    int m_wake;  // an eventfd that stops the accepting thread
    std::uint64_t m_inode;
    std::thread m_thread;
};

}  // namespace platform::com::marshal
