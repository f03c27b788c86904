/*
 * Collects the written documents in a body string and adds the enclosing tags only when the text
 * is measured or written out. Length and WriteUtf16 branch alike on an empty body, so a buffer
 * sized from the first fits the second.
 */
#include "hal/service/operation_text.h"

#include <string_view>

namespace {

constexpr std::u16string_view kEmpty = u"<Operation/>";
constexpr std::u16string_view kOpen = u"<Operation>";
constexpr std::u16string_view kClose = u"</Operation>";

BYTE* PutUtf16(BYTE* out, std::u16string_view text)
{
    for (char16_t c : text) {
        *out++ = static_cast<BYTE>(c & 0xFF);
        *out++ = static_cast<BYTE>(c >> 8);
    }
    return out;
}

}  // namespace

void OperationText::Clear()
{
    m_body.clear();
    m_scanMode.clear();
    m_side.clear();
    m_haveScanMode = false;
    m_haveSide = false;
}

void OperationText::Append(ChunkDocument& document)
{
    document.AppendXmlTo(m_body);
    if (!document.IsResult()) return;
    // Once GetString reports success the flag stops further look-ups, so the first value wins
    // until Clear.
    if (!m_haveScanMode) m_haveScanMode = document.GetString(u"/Result/Address/ScanMode", m_scanMode);
    if (!m_haveSide) m_haveSide = document.GetString(u"/Result/Address/Side", m_side);
}

size_t OperationText::Length() const
{
    // A body of 10 characters gives 11 + 10 + 12 = 33.
    return m_body.empty() ? kEmpty.size() : kOpen.size() + m_body.size() + kClose.size();
}

void OperationText::WriteUtf16(BYTE* out) const
{
    if (m_body.empty()) {
        PutUtf16(out, kEmpty);
        return;
    }
    out = PutUtf16(out, kOpen);
    out = PutUtf16(out, m_body);
    PutUtf16(out, kClose);
}

std::u16string OperationText::Text() const
{
    if (m_body.empty()) return std::u16string(kEmpty);
    return std::u16string(kOpen) + m_body + std::u16string(kClose);
}
