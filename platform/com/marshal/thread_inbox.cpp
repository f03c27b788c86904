/*
 * Lets a waiting thread read COM connections itself, so that frames are handled during its wait.
 * ReadUntilCompletion collects the live connections, claims the reading of those that are free,
 * polls their sockets together with the thread's wake descriptor, reads at most one frame and
 * gives the claims back. An inbox hangs on a single-threaded apartment's queue, where
 * ServeConnectionInApartment can add to it, or belongs to one thread. m_lock guards the entries
 * and is not held while polling.
 */
#include "platform/com/marshal/thread_inbox.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform/base/poll_timeout.h"
#include "platform/base/process_info.h"
#include "platform/com/apartments.h"
#include "platform/com/marshal/connection.h"
#include "platform/com/marshal/socket_io.h"
#include "platform/sync/thread_wake_fd.h"
#include "platform/sync/wait_readers.h"

namespace platform::com::marshal {

namespace {

using Clock = std::chrono::steady_clock;
using platform::sync::ReadTurn;

std::shared_ptr<platform::sync::CompletionReader> MakeInbox() { return std::make_shared<ThreadInbox>(); }

std::shared_ptr<ThreadInbox> QueueInbox(DWORD threadId)
{
    // The cast gives null when there is no reader or it is of another type, so callers must check
    // the result.
    return std::dynamic_pointer_cast<ThreadInbox>(platform::sync::QueueCompletionReader(threadId, MakeInbox));
}

}  // namespace

void ThreadInbox::DropEnded()
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [](const Entry& e) { return e.connection.expired(); }),
                    m_entries.end());
}

void ThreadInbox::Add(const std::shared_ptr<Connection>& connection)
{
    platform::MutexLock guard(m_lock);
    // Ended entries must go before the search: a new connection may have the address of a dead
    // one, and its use would otherwise be counted on the expired entry.
    DropEnded();
    for (Entry& e : m_entries) {
        if (e.key == connection.get()) {
            ++e.uses;
            return;
        }
    }
    m_entries.push_back(Entry{connection, connection.get(), 1});
}

void ThreadInbox::Remove(const std::shared_ptr<Connection>& connection)
{
    platform::MutexLock guard(m_lock);
    DropEnded();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->key != connection.get()) continue;
        // Uses are counted, so after two Adds and one Remove the connection is still watched.
        if (--it->uses <= 0) m_entries.erase(it);
        return;
    }
}

ReadTurn ThreadInbox::ReadUntilCompletion(int wakeFd, Clock::time_point deadline)
{
    // These strong references keep the connections alive after m_lock is released, through the
    // poll and the cleanup at the end.
    std::vector<std::shared_ptr<Connection>> watched;
    {
        platform::MutexLock guard(m_lock);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            auto connection = it->connection.lock();
            if (!connection || !connection->IsConnected()) {
                it = m_entries.erase(it);
                continue;
            }
            watched.push_back(std::move(connection));
            ++it;
        }
    }
    std::vector<std::shared_ptr<Connection>> reading;
    std::vector<std::shared_ptr<Connection>> waitingFor;
    for (auto& connection : watched) {
        switch (connection->TakeReading(wakeFd)) {
        case Connection::ReadingAsk::Taken: reading.push_back(connection); break;
        case Connection::ReadingAsk::Busy: waitingFor.push_back(connection); break;
        case Connection::ReadingAsk::Closed: break;
        }
    }
    // No reading has been claimed at this point and no busy reader is being waited for, so there
    // is nothing to give back.
    if (reading.empty() && waitingFor.empty()) return ReadTurn::Ended;

    std::vector<pollfd> fds;
    for (const auto& connection : reading) fds.push_back(pollfd{connection->Socket(), POLLIN, 0});
    // The wake descriptor goes last, so fds[i] belongs to reading[i] and fds.back() is the wake.
    fds.push_back(pollfd{wakeFd, POLLIN, 0});
    ReadTurn turn = ReadTurn::Woken;
    for (;;) {
        for (pollfd& p : fds) p.revents = 0;
        const int ready = poll(fds.data(), fds.size(), platform::PollTimeoutUntil(deadline));
        if (ready < 0) {
            if (errno == EINTR) continue;
            turn = ReadTurn::Ended;  // the wait sleeps as usual
            break;
        }
        if (ready == 0) {
            if (Clock::now() < deadline) continue;
            turn = ReadTurn::TimedOut;
            break;
        }
        // Draining does not end the turn: a socket that became ready at the same time is still
        // read below. With the wake alone, the loop finds nothing and the turn stays Woken.
        if ((fds.back().revents & POLLIN) != 0) platform::sync::DrainWakeFd(wakeFd);
        for (size_t i = 0; i < reading.size(); ++i) {
            // Any event counts, not just POLLIN, so a hang-up or socket error also leads to a read
            // instead of being polled again.
            if (fds[i].revents == 0) continue;
            // One frame a turn: what it handed over may be what the wait
            // waits for.
            reading[i]->ReadOneFrame(deadline);
            turn = ReadTurn::Completed;
            break;
        }
        break;
    }
    // Every way out of the loop passes here. A claim left behind would keep other threads from
    // reading that connection.
    for (const auto& connection : reading) connection->GiveUpReading();
    for (const auto& connection : waitingFor) connection->ForgetWaitingReader(wakeFd);
    return turn;
}

std::shared_ptr<ThreadInbox> CurrentThreadInbox()
{
    if (CurrentApartment() == Apartment::SingleThreaded) {
        // Without a queue inbox, a single-threaded apartment falls back to the thread's own one
        // below.
        if (auto inbox = QueueInbox(GetCurrentThreadId())) return inbox;
    }
    thread_local std::shared_ptr<ThreadInbox> own;
    if (!own) own = std::make_shared<ThreadInbox>();
    return own;
}

void ServeConnectionInApartment(DWORD apartment, const std::shared_ptr<Connection>& connection)
{
    auto inbox = QueueInbox(apartment);
    if (!inbox) return;
    // Added before the wake, because a thread already in poll watches a fixed set of sockets; once
    // woken, its next turn picks up the new connection.
    inbox->Add(connection);
    platform::sync::WakeQueueWaiters(apartment);
}

}  // namespace platform::com::marshal
