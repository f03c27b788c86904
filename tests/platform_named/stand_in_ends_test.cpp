// A stand-in of a named object that ends while the process's watcher of the
// named-object table looks at the stand-ins. The watcher takes each one for
// its look; when the object's last handle closes meanwhile, the watcher's
// reference is the last one, and the stand-in's end removes it from the
// registry the watcher is walking.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "platform/sync/named_table.h"
#include "platform/sync/stand_in_registry.h"

namespace {

using platform::sync::KernelObject;
using platform::sync::StandInRegistry;

constexpr int kStandIns = 200000;
// Far more than the run needs on a loaded machine; a hang shows as this
// bound running out.
constexpr auto kBound = std::chrono::seconds(30);

// Leaves the registry at its end, as the stand-in of a named object does.
class EndingStandIn : public KernelObject {
public:
    EndingStandIn(StandInRegistry& registry, std::uint64_t serial) : m_registry(registry), m_serial(serial) {}
    ~EndingStandIn() override { m_registry.Remove(m_serial); }
    EndingStandIn(const EndingStandIn&) = delete;
    EndingStandIn& operator=(const EndingStandIn&) = delete;

private:
    StandInRegistry& m_registry;
    std::uint64_t m_serial;
};

TEST(StandInEnds, AStandInThatEndsInTheWatchersHandsLeavesTheRegistryUsable)
{
    DWORD error = 0;
    const std::shared_ptr<platform::sync::NamedTable> table = platform::sync::NamedTable::OfCurrentRoot(error);
    ASSERT_NE(table, nullptr) << error;
    // Kept to the process's end when the run hangs: its threads still use it.
    auto* registry = new StandInRegistry();

    std::atomic<bool> opened{false};
    std::promise<void> looked;
    std::future<void> lookingEnded = looked.get_future();
    // The watcher's part: a look at the stand-ins, again and again, until
    // the objects stop coming.
    std::thread watcher([registry, &opened, looked = std::move(looked)]() mutable {
        while (!opened.load()) registry->Waitables();
        looked.set_value();
    });
    // The part of the process that opens and closes objects: each stand-in
    // lives for a moment only, so its last reference often is the watcher's.
    std::promise<void> closed;
    std::future<void> closingEnded = closed.get_future();
    std::thread closer([registry, table, &opened, closed = std::move(closed)]() mutable {
        for (int serial = 1; serial <= kStandIns; ++serial) {
            auto standIn = std::make_shared<EndingStandIn>(*registry, static_cast<std::uint64_t>(serial));
            registry->Add(static_cast<std::uint64_t>(serial), standIn, table);
        }
        opened = true;
        closed.set_value();
    });

    const auto deadline = std::chrono::steady_clock::now() + kBound;
    const bool ended = closingEnded.wait_until(deadline) == std::future_status::ready &&
                       lookingEnded.wait_until(deadline) == std::future_status::ready;
    if (!ended) {
        // They wait for good and cannot be joined.
        watcher.detach();
        closer.detach();
        FAIL() << "the opens and the watcher's looks did not end within " << kBound.count() << " s";
    }
    watcher.join();
    closer.join();
    EXPECT_TRUE(registry->Waitables().empty());
    EXPECT_FALSE(registry->KeepWatching());
    delete registry;
}

}  // namespace
