#pragma once

// Security attributes of the driver's named kernel objects: a null access
// list (every process of every user may use them, as the HAL service and its
// clients must) and inheritable handles.
#include "platform/security/security_descriptor.h"
#include "platform/windows.h"

class CNullAclAttributes {
public:
    CNullAclAttributes();
    SECURITY_ATTRIBUTES* Get() { return &m_attributes; }

    CNullAclAttributes(const CNullAclAttributes&) = delete;
    CNullAclAttributes& operator=(const CNullAclAttributes&) = delete;

private:
    SECURITY_DESCRIPTOR m_descriptor{};
    SECURITY_ATTRIBUTES m_attributes{};
};

// The device path with every character outside 0-9, A-Z and a-z dropped.
std::u16string LettersAndDigitsOf(const std::u16string& text);
