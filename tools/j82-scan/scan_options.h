#pragma once

// What a person asks of a scan, and how it becomes the settings the driver
// takes: the model's supported-settings document with the choices marked.
#include <string>

namespace j82scan {

struct ScanOptions {
    enum class Source { Simplex, Duplex };
    enum class Mode { Color, Gray, LineArt };

    Source source = Source::Duplex;
    Mode mode = Mode::Color;
    int resolution = 300;
    bool jpeg = true;
};

// Marks the options in a supported-settings document (the feeder's back
// image source, the stream of the mode on every side, the resolution, JPEG
// on or off). False with the reason when the document does not offer them.
bool ApplyScanOptions(std::u16string& document, const ScanOptions& options, std::string& error);

}  // namespace j82scan
