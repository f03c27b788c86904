#pragma once

// The metadata tests: a J82 driver object and a J82 settings object with
// resource 110 as the driver sets it up; a chunk is described, its document
// written, and the document read back by XPath with the real XML store.
#include <optional>
#include <string>

#include "driver/scanner_lld.h"
#include "driver/settings/store_text.h"
#include "tests/common/j82_model/j82_settings_harness.h"

namespace scanresultstest {

using namespace j82test;

// The J82 driver object logs under its own feature.
inline constexpr char16_t kEngineFeature[] = u"PYR J82 LLD";

class MetadataTest : public testing::Test {
protected:
    void SetUp() override
    {
        RecordingLog::SetLevel(kEngineFeature, LOG_ERROR);
        ASSERT_TRUE(m_settings.InitWith());
    }
    void TearDown() override { RecordingLog::SetLevel(kEngineFeature, 0); }

    // A raw front chunk of the current front window made simplex and
    // uncompressed: ten whole lines, the first of the image.
    ChunkMetadata RawChunk() const
    {
        ChunkMetadata chunk;
        chunk.window = m_settings.FrontWindow();
        chunk.window.Set(WindowField::CompressType, WindowValue::kNoCompression);
        chunk.window.Set(WindowField::SetCapEx1,
                         static_cast<BYTE>(chunk.window.Get(WindowField::SetCapEx1) & ~WindowValue::kDuplex));
        // Moved in from a string of its own: assigning the literal draws a
        // false -Wstringop-overread from g++ 12 at -O3.
        chunk.documentSourceID = std::u16string(u"ADF");
        chunk.bytesPerLine = BytesPerLineOf(chunk.window);
        chunk.lines = 10;
        chunk.bytes = 10 * chunk.bytesPerLine;
        chunk.linesBefore = 0;
        chunk.sideLines = 10;
        chunk.sideBytes = chunk.bytes;
        return chunk;
    }

    // Writes the chunk's document; false when the writer failed (the
    // document then stays empty).
    bool Write(const ChunkMetadata& chunk)
    {
        BSTR text = reinterpret_cast<BSTR>(1);
        const bool written = m_driver.GenerateMetaData(m_settings, chunk, &text);
        m_written = text != nullptr;
        m_document.ParseXML(written && text != nullptr ? text : u"<None/>");
        m_document.SeekRootNode();
        SysFreeString(text);
        return written;
    }

    // The text of the first node the path selects in the last document.
    std::optional<std::u16string> At(const WCHAR* path)
    {
        std::u16string text;
        if (!ReadString(m_document, path, text)) return std::nullopt;
        return text;
    }
    std::u16string Text(const WCHAR* path) { return At(path).value_or(u"<missing>"); }
    long Number(const WCHAR* path)
    {
        const std::u16string text = Text(path);
        return std::stol(std::string(text.begin(), text.end()));
    }
    bool Has(const WCHAR* path) { return CountMatches(m_document, path) > 0; }

    bool Logged(const std::u16string& text) { return m_log->Contains(text); }

    InstalledRecordingLog m_log;
    J82Settings m_settings;
    CScannerLLD m_driver{u"\\\\?\\meta"};
    MSXML6StoreBSTR m_document;
    bool m_written = false;
};

}  // namespace scanresultstest
