/*
 * Fills security attributes that point to a descriptor inside the same object, and separately
 * reduces a text to its ASCII letters and digits.
 */
#include "driver/null_acl_attributes.h"

CNullAclAttributes::CNullAclAttributes()
{
    InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&m_descriptor, TRUE, nullptr, FALSE);
    m_attributes.nLength = sizeof m_attributes;
    // Points into this object, which must therefore outlive the use of Get()'s result.
    m_attributes.lpSecurityDescriptor = &m_descriptor;
    m_attributes.bInheritHandle = TRUE;
}

std::u16string LettersAndDigitsOf(const std::u16string& text)
{
    std::u16string out;
    for (char16_t c : text) {
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) out.push_back(c);
    }
    return out;
}
