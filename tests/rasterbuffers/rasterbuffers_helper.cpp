// Started by the raster-buffer tests in the test's system root, where the
// test registered the components. One command:
//   read-buffer NAME OFFSET TEXT REPLY-OFFSET REPLY
//       opens the buffer NAME, expects TEXT at OFFSET, writes REPLY (with
//       its zero) at REPLY-OFFSET
//   walk-blocks NAME REPORT
//       attaches a block set to the buffer NAME, writes the walk's report
//       (block_report.h) with a zero into the buffer REPORT, then sets the
//       fill level of the first block to 1
// Exits 0 when the command did what it says, else 10 + the failing step.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/wide_string.h"
#include "platform/com/atl/atl.h"
#include "platform/files/files.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"
#include "rasterbuffers/raster_blocks_interfaces.h"
#include "tests/rasterbuffers/block_report.h"

namespace {

int Fail(int step, const char* what)
{
    std::fprintf(stderr, "j82-rasterbuffers-helper: step %d failed: %s\n", step, what);
    return 10 + step;
}

CComPtr<IVBuffer> OpenBuffer(const char* name)
{
    CComPtr<IVBuffer> buffer;
    if (FAILED(buffer.CoCreateInstance(CLSID_VBuffer, nullptr, CLSCTX_ALL))) return {};
    CComBSTR wide(platform::Widen(name));
    if (FAILED(buffer->Open(wide))) return {};
    return buffer;
}

int ReadBuffer(const char* name, LONGLONG offset, const char* text, LONGLONG replyOffset, const char* reply)
{
    CComPtr<IVBuffer> buffer = OpenBuffer(name);
    if (!buffer) return Fail(1, "open");
    BYTE* view = nullptr;
    const auto length = static_cast<LONGLONG>(std::strlen(text) + 1);
    if (FAILED(buffer->Map(offset, length, &view))) return Fail(2, "map");
    const bool same = std::memcmp(view, text, static_cast<size_t>(length)) == 0;
    buffer->Unmap(view);
    if (!same) return Fail(3, "text");
    if (FAILED(buffer->Map(replyOffset, static_cast<LONGLONG>(std::strlen(reply) + 1), &view)))
        return Fail(4, "map reply");
    std::memcpy(view, reply, std::strlen(reply) + 1);
    buffer->Unmap(view);
    return 0;
}

int WalkBlocks(const char* name, const char* reportName)
{
    CComPtr<IVBuffer> buffer = OpenBuffer(name);
    if (!buffer) return Fail(1, "open");
    CComPtr<IRasterBlocks> set;
    if (FAILED(set.CoCreateInstance(CLSID_RasterBlocks, nullptr, CLSCTX_ALL))) return Fail(2, "create set");
    if (FAILED(set->AttachBuffer(buffer))) return Fail(3, "attach");
    const std::string report = j82test::DescribeBlocks(set);
    if (report.empty()) return Fail(4, "walk");
    CComPtr<IVBuffer> out = OpenBuffer(reportName);
    BYTE* view = nullptr;
    if (!out || FAILED(out->Map(0, static_cast<LONGLONG>(report.size() + 1), &view))) return Fail(5, "report");
    std::memcpy(view, report.c_str(), report.size() + 1);
    out->Unmap(view);
    if (set->FirstBlock() != S_OK || FAILED(set->SetFillLevel(1))) return Fail(6, "fill level");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return Fail(0, "COM");
    int result = 2;
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "read-buffer" && argc == 7)
        result = ReadBuffer(argv[2], std::atoll(argv[3]), argv[4], std::atoll(argv[5]), argv[6]);
    else if (command == "walk-blocks" && argc == 4) result = WalkBlocks(argv[2], argv[3]);
    else std::fprintf(stderr, "j82-rasterbuffers-helper: unknown command\n");
    CoUninitialize();
    return result;
}
