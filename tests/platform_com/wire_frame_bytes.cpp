#include "tests/platform_com/wire_frame_bytes.h"

namespace j82test::frames {

void Put(FrameBytes& out, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutGuid(FrameBytes& out, const GUID& g)
{
    Put(out, g.Data1, 4);
    Put(out, g.Data2, 2);
    Put(out, g.Data3, 2);
    for (unsigned char b : g.Data4) out.push_back(b);
}

std::uint32_t U32At(const FrameBytes& body, size_t at)
{
    return body.at(at) | (body.at(at + 1) << 8) | (body.at(at + 2) << 16) | (std::uint32_t(body.at(at + 3)) << 24);
}

FrameBytes Framed(const FrameBytes& body)
{
    FrameBytes out;
    // Reserved first: without it g++ 12 at -O2 falsely reports the inlined
    // first push_back as reading from an empty region (-Wstringop-overread).
    out.reserve(4 + body.size());
    Put(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace j82test::frames
