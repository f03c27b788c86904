#include "driver/panel/lcd_frame_request.h"

namespace {

// Numbers beyond this are out of every range the request allows; reading
// stops growing them there.
constexpr long long kNumberCap = 1LL << 40;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

// One "%d" at p: blanks, a sign, at least one digit.
std::optional<long long> ReadFrameNumber(const WCHAR*& p)
{
    const WCHAR* q = p;
    while (IsBlank(*q)) ++q;
    bool negative = false;
    if (*q == u'+' || *q == u'-') negative = *q++ == u'-';
    if (*q < u'0' || *q > u'9') return std::nullopt;
    long long value = 0;
    for (; *q >= u'0' && *q <= u'9'; ++q) {
        if (value < kNumberCap) value = value * 10 + (*q - u'0');
    }
    p = q;
    return negative ? -value : value;
}

}  // namespace

std::optional<LCDFrameRequest> ParseLCDFrameRequest(const WCHAR* text)
{
    if (text == nullptr || *text != u'F') return std::nullopt;
    const WCHAR* p = text + 1;
    const std::optional<long long> first = ReadFrameNumber(p);
    if (!first) return std::nullopt;
    LCDFrameRequest request;
    request.firstFrame = *first;
    if (*p == u'N') {
        ++p;
        if (const std::optional<long long> count = ReadFrameNumber(p)) request.frameCount = *count;
    }
    return request;
}
