/*
 * Publishes a class as a listening Unix-domain socket and passes accepted clients to Connection as
 * server-side sockets. Publish makes the socket, then an eventfd, then a thread that polls both.
 * The destructor signals the eventfd and joins the thread before it removes the file and closes
 * the descriptors. The inode noted at bind time stays with the object, so removal spares a file
 * that a later listener has put at the same path.
 */
#include "platform/com/marshal/endpoint.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/system_root.h"
#include "platform/base/wide_string.h"
#include "platform/com/marshal/connection.h"
#include "platform/com/marshal/socket_io.h"

namespace platform::com::marshal {

std::string EndpointPath(REFCLSID clsid)
{
    WCHAR text[kGuidTextLength + 1];
    StringFromGUID2(clsid, text, kGuidTextLength + 1);
    const std::string folder = SystemRoot() + "/com";
    // The result is ignored because an existing folder also makes mkdir fail; a folder that is
    // really missing shows up when the socket is bound or connected.
    mkdir(folder.c_str(), 0700);
    return folder + "/" + Narrow(text);
}

std::unique_ptr<Endpoint> Endpoint::Publish(REFCLSID clsid)
{
    const std::string path = EndpointPath(clsid);
    std::uint64_t inode = 0;
    const int listener = ListenAt(path, inode);
    if (listener < 0) return nullptr;
    const int wake = eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        close(listener);
        RemoveEndpointFile(path, inode);
        return nullptr;
    }
    std::unique_ptr<Endpoint> made(new Endpoint(path, listener, wake, inode));
    // The thread starts once the object is complete, since AcceptLoop reads both descriptors. Its
    // raw pointer stays valid because the destructor joins before the members go.
    made->m_thread = std::thread([e = made.get()] { e->AcceptLoop(); });
    return made;
}

Endpoint::Endpoint(std::string path, int listener, int wake, std::uint64_t inode)
    : m_path(std::move(path)), m_listener(listener), m_wake(wake), m_inode(inode)
{
}

Endpoint::~Endpoint()
{
    const std::uint64_t one = 1;
    if (write(m_wake, &one, sizeof(one)) < 0) {
        // The eventfd cannot be full after one write; nothing else to do.
    }
    if (m_thread.joinable()) m_thread.join();
    RemoveFile();
    close(m_listener);
    close(m_wake);
}

void Endpoint::RemoveFile() { RemoveEndpointFile(m_path, m_inode); }

void Endpoint::AcceptLoop()
{
    for (;;) {
        pollfd watched[2] = {{m_listener, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake is tested first, so a client that arrives together with the stop signal is not
        // accepted.
        if ((watched[1].revents & POLLIN) != 0) return;
        if ((watched[0].revents & POLLIN) == 0) continue;
        const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        Connection::Open(client, Connection::Side::Server);
    }
}

}  // namespace platform::com::marshal
