#pragma once

// The security attributes a named buffer is made with: its access list
// admits the creating process's account and the local system account that
// a HAL service instance runs as, and no one else, so that another account's
// process cannot open the buffer by its name.
#include <vector>

#include "platform/security/security_descriptor.h"
#include "platform/windows.h"

namespace rasterbuffers {

class CreatorAccess {
public:
    CreatorAccess();
    CreatorAccess(const CreatorAccess&) = delete;
    CreatorAccess& operator=(const CreatorAccess&) = delete;

    // Null when the list could not be made (Error() says why).
    SECURITY_ATTRIBUTES* Attributes() { return m_error == 0 ? &m_attributes : nullptr; }
    DWORD Error() const { return m_error; }

private:
    std::vector<BYTE> m_list;
    SECURITY_DESCRIPTOR m_descriptor{};
    SECURITY_ATTRIBUTES m_attributes{};
    DWORD m_error = 0;
};

}  // namespace rasterbuffers
