#pragma once

// Internal: a file mapping object: a file of its bytes that every view maps
// shared. An unnamed mapping's file has no name (it lives while the process
// has the object); a named mapping's file sits beside the named-object
// table and goes with the object's last holder.
#include <cstdint>
#include <memory>

#include "platform/sync/kernel_object.h"
#include "platform/sync/named_hold.h"

namespace platform::sync {

class MappingObject : public KernelObject {
public:
    // Takes the descriptor.
    MappingObject(int fd, std::uint64_t size, bool writable, std::unique_ptr<NamedHold> hold)
        : m_fd(fd), m_size(size), m_writable(writable), m_hold(std::move(hold))
    {
    }
    ~MappingObject() override;
    MappingObject(const MappingObject&) = delete;
    MappingObject& operator=(const MappingObject&) = delete;

    int Fd() const { return m_fd; }
    std::uint64_t Size() const { return m_size; }
    // False for a PAGE_READONLY mapping.
    bool Writable() const { return m_writable; }

private:
    const int m_fd;
    const std::uint64_t m_size;
    const bool m_writable;
    std::unique_ptr<NamedHold> m_hold;
};

}  // namespace platform::sync
