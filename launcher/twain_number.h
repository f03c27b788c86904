#pragma once

// A capability value as it travels between the adapter and its TWAIN
// session: a 64-bit integer, or 16.16 fixed point when the flag is set.
#include <cstdint>

#include "platform/twain/twain.h"

class CTwainNumber {
public:
    CTwainNumber() = default;
    CTwainNumber(std::int64_t value, bool fixed = false) : m_value(value), m_fixed(fixed) {}
    static CTwainNumber FromFix32(const TW_FIX32& value);
    // Whole units as a fixed value.
    static CTwainNumber Fixed(std::int64_t whole) { return CTwainNumber(whole * 65536, true); }

    std::int64_t Raw() const { return m_value; }
    bool IsFixed() const { return m_fixed; }

    // An integer unchanged; a fixed value rounded to the nearest integer.
    std::int16_t ToShort() const { return static_cast<std::int16_t>(ToLongLong()); }
    std::int32_t ToLong() const { return static_cast<std::int32_t>(ToLongLong()); }
    std::int64_t ToLongLong() const;
    TW_FIX32 ToFix32() const;
    // The value in whole units, fraction dropped toward minus infinity for
    // fixed values (a plain integer is unchanged).
    double ToDouble() const { return m_fixed ? static_cast<double>(m_value) / 65536.0 : static_cast<double>(m_value); }

    bool operator>(const CTwainNumber& other) const { return m_value > other.m_value; }
    bool operator<(const CTwainNumber& other) const { return m_value < other.m_value; }
    bool operator==(const CTwainNumber& other) const = default;

    CTwainNumber operator+(const CTwainNumber& other) const;
    CTwainNumber operator-(const CTwainNumber& other) const;
    CTwainNumber operator*(const CTwainNumber& other) const;
    // The quotient is fixed; a zero divisor gives a fixed 0.
    CTwainNumber operator/(const CTwainNumber& other) const;

private:
    std::int64_t m_value = 0;
    bool m_fixed = false;
};
