#include "platform/sync/named_hold.h"

namespace platform::sync {

NamedHold::~NamedHold()
{
    {
        TableLock lock(*m_table);
        // Without the lock the place stays taken until this process is gone.
        if (lock.Held()) {
            if (layout::Object* object = Record()) m_table->RemoveHolder(*object);
        }
    }
    m_table->StandIns().Remove(m_serial);
}

}  // namespace platform::sync
