// Who reads a connection's socket: its reader thread, or a thread that
// waits on the connection and reads for itself (connection.h, "Reading").
#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform/com/marshal/connection.h"
#include "platform/com/marshal/socket_io.h"
#include "platform/com/marshal/thread_inbox.h"
#include "platform/sync/thread_wake_fd.h"

namespace platform::com::marshal {

using Clock = std::chrono::steady_clock;

void Connection::ReadLoop()
{
    std::vector<std::uint8_t> body;
    platform::UniqueMutexLock lock(m_lock);
    while (m_connected) {
        if (m_reader != Reader::None) {
            // Told again when a thread gives the role up.
            m_readerLooks = false;
            m_readerTurn.wait(lock);
            continue;
        }
        const auto due = m_readingFreedAt + kReaderLook;
        if (Clock::now() < due) {
            m_readerLooks = true;
            m_readerTurn.wait_until(lock, due);
            continue;
        }
        m_readerLooks = false;
        m_reader = Reader::Thread;
        lock.unlock();
        pollfd p[2] = {{m_fd, POLLIN, 0}, {m_stepAside, POLLIN, 0}};
        const int ready = poll(p, m_stepAside >= 0 ? 2 : 1, -1);
        bool lost = ready < 0 && errno != EINTR;
        if (ready > 0 && m_stepAside >= 0 && (p[1].revents & POLLIN) != 0) platform::sync::DrainWakeFd(m_stepAside);
        if (ready > 0 && p[0].revents != 0) {
            lost = !ReceiveFrame(m_fd, body) || !HandleFrame(std::move(body));
            body = {};
        }
        if (lost) LoseLink();
        lock.lock();
        // A thread that asked for the role gets a moment to take it; with
        // nobody asking the reader reads on.
        FreeReadingLocked(!m_waitingReaders.empty());
    }
    lock.unlock();
    Disconnect();
}

void Connection::FreeReadingLocked(bool forWaiters)
{
    const bool byThread = m_reader == Reader::Thread;
    m_reader = Reader::None;
    m_readingFreedAt = forWaiters ? Clock::now() : Clock::time_point{};
    for (int fd : m_waitingReaders) platform::sync::SignalWakeFd(fd);
    m_waitingReaders.clear();
    // The reader thread looks at most once a kReaderLook while waiting
    // threads take the role in turn, not once a frame.
    if (!byThread && !m_readerLooks) {
        m_readerLooks = true;
        m_readerTurn.notify_all();
    }
}

Connection::ReadingAsk Connection::TakeReading(int wakeFd)
{
    platform::MutexLock guard(m_lock);
    if (!m_connected) return ReadingAsk::Closed;
    if (m_reader == Reader::None) {
        m_reader = Reader::Caller;
        return ReadingAsk::Taken;
    }
    if (std::find(m_waitingReaders.begin(), m_waitingReaders.end(), wakeFd) == m_waitingReaders.end()) {
        m_waitingReaders.push_back(wakeFd);
    }
    if (m_reader == Reader::Thread && m_stepAside >= 0) platform::sync::SignalWakeFd(m_stepAside);
    return ReadingAsk::Busy;
}

void Connection::ReadOneFrame(Clock::time_point deadline)
{
    std::vector<std::uint8_t> body;
    const FrameRead got = ReceiveFrameBy(m_fd, body, deadline);
    // Half a frame by the deadline leaves the stream unusable.
    if (got != FrameRead::Frame || !HandleFrame(std::move(body))) LoseLink();
}

void Connection::GiveUpReading()
{
    platform::MutexLock guard(m_lock);
    // A waiting thread that gave the role up may want it again at once.
    FreeReadingLocked(true);
}

void Connection::ForgetWaitingReader(int wakeFd)
{
    platform::MutexLock guard(m_lock);
    m_waitingReaders.erase(std::remove(m_waitingReaders.begin(), m_waitingReaders.end(), wakeFd),
                           m_waitingReaders.end());
}

void Connection::ServeInApartment(DWORD apartment)
{
    if (apartment == 0) return;
    {
        platform::MutexLock guard(m_lock);
        if (!m_connected) return;
        if (std::find(m_servedApartments.begin(), m_servedApartments.end(), apartment) != m_servedApartments.end()) {
            return;
        }
        m_servedApartments.push_back(apartment);
    }
    ServeConnectionInApartment(apartment, shared_from_this());
}

}  // namespace platform::com::marshal
