// Whole batches, raw and JPEG, simplex and duplex, read through raw_Read
// over the real J82LD, a served simulated J82 and the real raster-buffer
// components, page by page as a capture pipeline reads them: after every
// call, the call's result, every block it filled (fill level, boundary,
// every value of its description, its bytes by their CRC) and the metadata
// buffer's record byte for byte, against the transcripts recorded from the
// HAL that parsed every chunk's document and built the operation document
// node by node. However the HAL comes by the values, clients see the same
// bytes.
//
// J82_RECORD_TRANSCRIPTS=1 writes the transcripts anew instead (only on a
// HAL whose output is known good).
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "hal/api/hal_control_codes.h"
#include "hal/api/hal_results.h"
#include "hal/service/pyr_hal_scanner.h"
#include "platform/base/wide_string.h"
#include "platform/files/windows_path.h"
#include "platform/sync/sync.h"
#include "rasterbuffers/descriptor_fields.h"
#include "sim/engine/feeder_control.h"
#include "sim/installed_device.h"
#include "support/devices/device_online_event.h"
#include "support/utilities/program_folders.h"
#include "support/xml/msxml6_store_stl.h"
#include "tests/common/program_folder.h"
#include "tests/common/rasterbuffers/raster_buffers_server.h"
#include "tests/common/scoped_time_scale.h"
#include "tests/common/transcripts/gzip_text.h"
#include "tests/hal_service/real_driver_fixture.h"
#include "tools/j82-scan/scan_options.h"

namespace j82test {
namespace {

using j82scan::ScanOptions;

struct TranscriptCase {
    const char* name;
    ScanOptions::Mode mode;
    ScanOptions::Source source;
    bool jpeg;
    LONG level;  // the boundary level of every call
};

void PrintTo(const TranscriptCase& c, std::ostream* os) { *os << c.name; }

const TranscriptCase kTranscriptCases[] = {
    {"RawGraySimplexByPage", ScanOptions::Mode::Gray, ScanOptions::Source::Simplex, false, 3},
    {"RawGrayDuplexByPage", ScanOptions::Mode::Gray, ScanOptions::Source::Duplex, false, 3},
    {"RawColourDuplexByBlock", ScanOptions::Mode::Color, ScanOptions::Source::Duplex, false, 1},
    {"JpegColourSimplexByPage", ScanOptions::Mode::Color, ScanOptions::Source::Simplex, true, 3},
    {"JpegColourDuplexByPage", ScanOptions::Mode::Color, ScanOptions::Source::Duplex, true, 3},
    {"JpegGrayDuplexWholeBatch", ScanOptions::Mode::Gray, ScanOptions::Source::Duplex, true, 6},
};

std::string TranscriptPath(const char* name) { return std::string(J82_HAL_TRANSCRIPT_DIR) + "/" + name + ".txt.gz"; }

std::string FirstDifference(const std::string& expected, const std::string& actual)
{
    std::istringstream a(expected);
    std::istringstream b(actual);
    std::string lineA, lineB;
    for (size_t n = 1;; ++n) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreB = static_cast<bool>(std::getline(b, lineB));
        if (!moreA && !moreB) return "no difference";
        if (moreA != moreB || lineA != lineB)
            return "line " + std::to_string(n) + "\nexpected: " + (moreA ? lineA.substr(0, 400) : "(end)") +
                   "\nactual:   " + (moreB ? lineB.substr(0, 400) : "(end)");
    }
}

uint32_t Crc(const BYTE* data, size_t size) { return crc32(0L, data, static_cast<uInt>(size)); }

class HalReadTranscript : public RealDriverFixture<testing::TestWithParam<TranscriptCase>> {
protected:
    static constexpr LONG kBlockSize = 0x8000;
    static constexpr LONG kBlockCount = 64;
    static constexpr LONGLONG kMetaSize = 1 << 20;

    void ReleaseBuffers() override
    {
        m_blocks.Release();
        m_raster.Release();
        m_meta.Release();
    }

    static void SetSmallFrame(std::u16string& document)
    {
        MSXML6StoreSTL store;
        ASSERT_TRUE(store.ParseXML(document.c_str()));
        store.SeekRootNode();
        for (const auto& [path, value] :
             {std::pair{u"//Frame/Width", u"2000"}, std::pair{u"//Frame/Length", u"1500"}}) {
            ASSERT_TRUE(store.SetContext(path));
            do {
                store.SetText(value);
            } while (store.MoveToNextMatch());
        }
        ASSERT_TRUE(store.GetXML(document));
    }

    // Process id, open, the case's settings, the client's own block set
    // and metadata buffer, lock.
    void Prepare(const TranscriptCase& c)
    {
        std::u16string settings = OpenAsClient();
        ASSERT_FALSE(HasFailure());
        ScanOptions options;
        options.source = c.source;
        options.mode = c.mode;
        options.resolution = 200;
        options.jpeg = c.jpeg;
        std::string problem;
        ASSERT_TRUE(j82scan::ApplyScanOptions(settings, options, problem)) << problem;
        SetSmallFrame(settings);
        // A value the driver adjusts (the small frame's) comes back as its
        // failure; the settings are taken.
        const HRESULT set = Control(PYRHAL_CC_SET_CURRENT, settings);
        ASSERT_TRUE(set == S_OK || set == kHalDriverFailed) << std::hex << set;

        m_blocks = Make<IRasterBlocks>(CLSID_RasterBlocks);
        ASSERT_TRUE(m_blocks);
        ASSERT_EQ(m_blocks->Initialize(kBlockSize, kBlockCount), S_OK);
        ASSERT_EQ(m_blocks->GetBuffer(&m_raster.p), S_OK);
        m_meta = Make<IVBuffer>(CLSID_VBuffer);
        CComBSTR metaName(u"TranscriptMeta");
        ASSERT_TRUE(m_meta && m_meta->Create(kMetaSize, metaName) == S_OK);

        LONG status = 0;
        ASSERT_EQ(m_scanner->raw_LockScanner(static_cast<LONG>(GetCurrentProcessId()), &status, 10000), S_OK);
    }

    // One call, the metadata buffer cleared first; what the client finds.
    std::string ReadOnce(LONG level, bool& batchEnded)
    {
        BYTE* view = nullptr;
        if (m_meta->Map(0, 0, &view) == S_OK) {
            std::memset(view, 0, static_cast<size_t>(kMetaSize));
            m_meta->Unmap(view);
        }
        CComBSTR rasterName;
        m_raster->GetName(&rasterName);
        CComBSTR metaName(u"TranscriptMeta");
        const HRESULT hr = m_scanner->raw_Read(rasterName, metaName, level);
        std::ostringstream out;
        out << "read level " << level << " hr " << std::hex << static_cast<DWORD>(hr) << std::dec << "\n";
        batchEnded = FAILED(hr);
        out << Blocks(level, batchEnded) << Metadata();
        return out.str();
    }

    // The blocks the call filled, from the first, by the client's own set.
    std::string Blocks(LONG level, bool& batchEnded)
    {
        std::ostringstream out;
        CComQIPtr<IRasterBlockDescriptor> description(m_blocks);
        for (HRESULT hr = m_blocks->FirstBlock(); hr == S_OK; hr = m_blocks->NextBlock()) {
            LONG fill = 0;
            m_blocks->GetFillLevel(&fill);
            rasterbuffers::DescriptorValues values{};
            EXPECT_EQ(rasterbuffers::ReadDescriptor(description, values), S_OK);
            uint32_t crc = 0;
            BYTE* part = nullptr;
            if (fill > 0 && m_blocks->MapBlockPart(0, fill, &part) == S_OK) {
                crc = Crc(part, static_cast<size_t>(fill));
                m_blocks->ReleaseBlockPart(part);
            }
            out << "block fill " << fill << " crc " << std::hex << crc << std::dec << " values";
            for (LONG v : values) out << " " << v;
            out << "\n";
            const LONG boundary = values[rasterbuffers::IndexOf(rasterbuffers::DescriptorField::Boundary)];
            if (boundary == 6) batchEnded = true;
            if (boundary >= level || fill == 0) break;
        }
        return out.str();
    }

    // The record, every byte: the header, the text, the background by its
    // CRC, and whether anything past it is not zero.
    std::string Metadata()
    {
        std::ostringstream out;
        BYTE* view = nullptr;
        if (m_meta->Map(0, 0, &view) != S_OK) return "no view\n";
        auto field = [view](int i) {
            uint64_t value = 0;
            for (int b = 7; b >= 0; --b) value = (value << 8) | view[8 * i + b];
            return value;
        };
        const uint64_t textOffset = field(0), textLength = field(1), dataOffset = field(2), dataLength = field(3);
        out << "meta " << textOffset << " " << textLength << " " << dataOffset << " " << dataLength << " " << field(4)
            << "\n";
        const uint64_t end = std::min<uint64_t>(dataOffset + dataLength, kMetaSize);
        if (textOffset == 40 && textOffset + textLength <= kMetaSize && textLength >= 2) {
            std::u16string text;
            for (uint64_t i = 0; i < textLength; i += 2)
                text += static_cast<char16_t>(view[textOffset + i] | (view[textOffset + i + 1] << 8));
            out << platform::Utf16ToUtf8(text.substr(0, text.size() - 1)) << "\n";
            out << "terminator " << static_cast<int>(text.back()) << "\n";
        }
        if (dataOffset <= end)
            out << "background crc " << std::hex << Crc(view + dataOffset, end - dataOffset) << std::dec << "\n";
        size_t nonZero = 0;
        for (uint64_t i = end; i < static_cast<uint64_t>(kMetaSize); ++i) nonZero += view[i] != 0;
        out << "past the record " << nonZero << "\n";
        m_meta->Unmap(view);
        return out.str();
    }

    CComPtr<IRasterBlocks> m_blocks;
    CComPtr<IVBuffer> m_raster;
    CComPtr<IVBuffer> m_meta;
};

TEST_P(HalReadTranscript, EveryBlockAndTheMetadataBufferAreTheRecordedOnesByteForByte)
{
    const TranscriptCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Prepare(c));
    sim::FeederControl feeder(m_device.Engine());
    feeder.Empty();
    feeder.LoadTestSheets(3);
    std::string actual;
    bool ended = false;
    size_t calls = 0;
    for (; calls < 400 && !ended; ++calls) actual += ReadOnce(c.level, ended);
    ASSERT_TRUE(ended) << calls << " calls";
    ASSERT_GE(calls, c.level == 6 ? 1u : 3u);

    const std::string path = TranscriptPath(c.name);
    const char* record = std::getenv("J82_RECORD_TRANSCRIPTS");
    if (record != nullptr && std::string(record) == "1") {
        ASSERT_TRUE(WriteGzip(path, actual)) << path;
        return;
    }
    std::string expected;
    ASSERT_TRUE(ReadGzip(path, expected)) << "cannot read " << path;
    EXPECT_TRUE(expected == actual) << c.name << ": " << calls << " calls; the first difference at "
                                    << FirstDifference(expected, actual);
}

INSTANTIATE_TEST_SUITE_P(Cases, HalReadTranscript, testing::ValuesIn(kTranscriptCases),
                         [](const testing::TestParamInfo<TranscriptCase>& info) { return info.param.name; });

}  // namespace
}  // namespace j82test
