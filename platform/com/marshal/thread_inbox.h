#pragma once

// Internal: the connections a thread reads for itself while it waits. A
// thread waiting for a reply watches the connection of its call; the
// thread of a single-threaded apartment also watches, in every wait on
// its message queue, each connection whose peer calls objects of its
// apartment. Its waits read the frames off those sockets beside the
// thread's wake-up descriptor (completion_reader.h), hand each frame to
// where it belongs (a call for this apartment becomes a message in its own
// queue, served as any other) and go back to looking at what they wait for.
#include <memory>

#include <vector>

#include "platform/base/mutex.h"
#include "platform/base/win_types.h"
#include "platform/sync/completion_reader.h"

namespace platform::com::marshal {

class Connection;

class ThreadInbox : public platform::sync::CompletionReader {
public:
    // Each Add is undone by one Remove; a connection that closes leaves by
    // itself.
    void Add(const std::shared_ptr<Connection>& connection);
    void Remove(const std::shared_ptr<Connection>& connection);

    // Reads one frame of a watched connection whose reading role it could
    // take, or waits until wakeFd, the role of another one coming free or
    // the deadline. Ended when it watches no open connection.
    platform::sync::ReadTurn ReadUntilCompletion(int wakeFd, std::chrono::steady_clock::time_point deadline) override;

private:
    struct Entry {
        std::weak_ptr<Connection> connection;
        const Connection* key;
        int uses;
    };
    // With m_lock held: drops the entries of connections that are gone.
    void DropEnded();

    platform::Mutex m_lock;  // guards the entries; taken before a connection's lock, never after
    std::vector<Entry> m_entries;
};

// The calling thread's inbox: the one its message queue reads through for
// a thread of a single-threaded apartment, else one of its own.
std::shared_ptr<ThreadInbox> CurrentThreadInbox();

// The thread of the single-threaded apartment watches the connection from
// now on (nothing when the thread has no queue any more).
void ServeConnectionInApartment(DWORD apartment, const std::shared_ptr<Connection>& connection);

}  // namespace platform::com::marshal
