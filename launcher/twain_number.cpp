#include "launcher/twain_number.h"

CTwainNumber CTwainNumber::FromFix32(const TW_FIX32& value)
{
    return CTwainNumber(static_cast<std::int64_t>(value.Whole) * 65536 + value.Frac, true);
}

std::int64_t CTwainNumber::ToLongLong() const
{
    if (!m_fixed) return m_value;
    return (m_value + 0x8000) >> 16;
}

TW_FIX32 CTwainNumber::ToFix32() const
{
    TW_FIX32 result{};
    if (m_fixed) {
        result.Whole = static_cast<TW_INT16>(static_cast<std::uint16_t>((static_cast<std::uint64_t>(m_value) >> 16)));
        result.Frac = static_cast<TW_UINT16>(static_cast<std::uint64_t>(m_value) & 0xFFFF);
    } else {
        result.Whole = static_cast<TW_INT16>(m_value);
        result.Frac = 0;
    }
    return result;
}

CTwainNumber CTwainNumber::operator+(const CTwainNumber& other) const
{
    const std::int64_t a = (other.m_fixed && !m_fixed) ? m_value * 65536 : m_value;
    const std::int64_t b = (m_fixed && !other.m_fixed) ? other.m_value * 65536 : other.m_value;
    return CTwainNumber(a + b, m_fixed || other.m_fixed);
}

CTwainNumber CTwainNumber::operator-(const CTwainNumber& other) const
{
    const std::int64_t a = (other.m_fixed && !m_fixed) ? m_value * 65536 : m_value;
    const std::int64_t b = (m_fixed && !other.m_fixed) ? other.m_value * 65536 : other.m_value;
    return CTwainNumber(a - b, m_fixed || other.m_fixed);
}

CTwainNumber CTwainNumber::operator*(const CTwainNumber& other) const
{
    std::int64_t product = m_value * other.m_value;
    if (m_fixed && other.m_fixed) product >>= 16;
    return CTwainNumber(product, m_fixed || other.m_fixed);
}

CTwainNumber CTwainNumber::operator/(const CTwainNumber& other) const
{
    if (other.m_value == 0) return CTwainNumber(0, true);
    // The dividend is scaled so that the quotient comes out 16.16: by 2^16
    // over a fixed divisor when it is fixed itself, by 2^32 when it is an
    // integer; over an integer divisor a fixed dividend stays, an integer
    // one is scaled by 2^16.
    std::int64_t dividend = m_value;
    if (other.m_fixed) dividend *= m_fixed ? 65536 : (std::int64_t{1} << 32);
    else if (!m_fixed) dividend *= 65536;
    return CTwainNumber(dividend / other.m_value, true);
}
