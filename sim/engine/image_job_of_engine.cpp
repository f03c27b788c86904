// Where the image engine takes its job from: a job given by the test
// (FeederControl::SetImageJob) first, else the window the engine holds (the
// last SET WINDOW), with the JPEG tables of SEND 0x8B and the duplex
// transfer mode and block size of READ 0xB2.
#include <algorithm>

#include "sim/engine/image_engine.h"

namespace sim {

namespace {

std::uint8_t ImageCompOf(ImageKind kind)
{
    switch (kind) {
    case ImageKind::LineArt:
    case ImageKind::DitheredLineArt: return 0;
    case ImageKind::Gray: return 2;
    case ImageKind::Colour: return 5;
    case ImageKind::Unknown: break;
    }
    return 0xFF;  // no image the engine can make
}

}  // namespace

std::optional<ImageJob> ImageJobOfEngine(const EngineState& state)
{
    if (state.image.job) return state.image.job;
    const ScanSetupState& setup = state.scanSetup;
    if (!setup.window) return std::nullopt;
    const ScanWindow& window = *setup.window;

    WindowFields fields;
    fields.imageComp = ImageCompOf(window.imageKind);
    fields.bytesPerLine = window.bytesPerLine;
    fields.lines = window.lines;
    fields.xRes = window.xResolution;
    fields.yRes = window.yResolution;
    fields.duplex = window.source == WindowSource::FeederDuplex;
    fields.backOnly = window.source == WindowSource::FeederBack;
    fields.compressType = window.compression == ImageCompression::None ? 0 : 1;
    fields.compressArg = window.compressionArgument;

    QuantizationTables tables = BaseQuantizationTables();
    if (setup.jpegTables) {
        std::copy(setup.jpegTables->luminance.begin(), setup.jpegTables->luminance.end(), tables.begin());
        std::copy(setup.jpegTables->chrominance.begin(), setup.jpegTables->chrominance.end(), tables.begin() + 64);
    }
    return ImageJobFromWindow(fields, tables, setup.duplexTransferMode, setup.duplexBlockSize);
}

}  // namespace sim
