#include "launcher/transfer_rows.h"

#include <algorithm>
#include <cstring>

void RepackRows(BYTE* bytes, ULONG rows, ULONG fit, const TransferRowLayout& layout, std::vector<BYTE>* carry)
{
    const size_t from = layout.sourceRowBytes;
    const size_t to = layout.launcherRowBytes;
    const size_t pixels = std::min<size_t>(layout.pixelBytes, std::min(from, to));
    fit = std::min(fit, rows);
    // The rows that do not fit leave first: the repacking below may write
    // over them.
    for (ULONG row = fit; row < rows; ++row) {
        const BYTE* source = bytes + row * from;
        carry->insert(carry->end(), source, source + pixels);
        carry->insert(carry->end(), to - pixels, 0);
    }
    if (from == to) return;
    auto move = [&](ULONG row) {
        std::memmove(bytes + row * to, bytes + row * from, pixels);
        std::memset(bytes + row * to + pixels, 0, to - pixels);
    };
    // Longer launcher rows spread from the last row backwards, shorter ones
    // close up from the first: no row is overwritten before it moved.
    if (to > from) {
        for (ULONG row = fit; row-- > 0;) move(row);
    } else {
        for (ULONG row = 0; row < fit; ++row) move(row);
    }
}

void ExchangeRedAndBlue(BYTE* bytes, size_t count, LONG rowBytes, LONG widthPixels, LONG pixelBits)
{
    const LONG pixelBytes = pixelBits / 8;
    const LONG channelBytes = pixelBits % 24 == 0 ? pixelBits / 24 : 1;
    if (pixelBytes < 3 * channelBytes || rowBytes <= 0) return;
    const LONG pixels = std::min(widthPixels, rowBytes / pixelBytes);
    const auto step = static_cast<size_t>(rowBytes);
    for (size_t line = 0; line + step <= count; line += step) {
        BYTE* pixel = bytes + line;
        for (LONG i = 0; i < pixels; ++i, pixel += pixelBytes) {
            for (LONG b = 0; b < channelBytes; ++b) std::swap(pixel[b], pixel[2 * channelBytes + b]);
        }
    }
}
