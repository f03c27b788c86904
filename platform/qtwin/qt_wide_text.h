#pragma once

// UTF-16 text between Qt and the stand-in's wide strings.
#include <QString>
#include <string>
#include <string_view>

namespace platform::qtwin {

inline QString ToQString(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<int>(text.size()));
}

inline std::u16string ToWide(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

}  // namespace platform::qtwin
