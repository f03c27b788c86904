#pragma once

// The images of a batch as files: the chunks of each side of each page are
// gathered, and an image is written when its side or page ends: JPEG data as
// it came, raw lines as a portable anymap (PPM for colour, PGM for gray, PBM
// for line art).
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/j82-scan/chunk_metadata.h"

namespace j82scan {

// A batch file pattern holds exactly one integer conversion (%d with an
// optional 0 flag and width) for the page and exactly one %s for the side
// (so every image has a name of its own); "%%" is
// a percent sign. Anything else is refused.
bool IsValidBatchPattern(const std::string& pattern);
std::string BatchFileName(const std::string& pattern, int page, const std::string& side);
// True when `name` is one the pattern gives some page and side (Front or
// Back), with one of the image extensions after it when extensionByFormat.
bool IsBatchFileName(const std::string& pattern, const std::string& name, bool extensionByFormat);

// The first file of the folder a batch of the pattern could write over;
// empty when there is none.
std::string FirstBatchFileIn(const std::string& folder, const std::string& pattern, bool extensionByFormat);

// Why files cannot be written into the folder (the system's reason), found
// by writing a byte into a file of its own there and removing it again;
// empty when they can.
std::string FolderWriteProblem(const std::string& folder);

class ImageFiles {
public:
    // With extensionByFormat each name gets the extension of the format the
    // image is written in (.jpg, .ppm, .pgm, .pbm). Without overwrite a file
    // that is already there is not replaced: its image is not saved.
    ImageFiles(std::string folder, std::string pattern, bool extensionByFormat = false, bool overwrite = true);

    void Add(const ChunkMetadata& metadata, const std::uint8_t* data, std::size_t size);
    // Writes the image of one side, or of every side of a page, that is
    // still open; false with the reason when a file cannot be written
    // ("page 2 Back was not saved: cannot write PATH: No space left on
    // device"), and then no part of that file is left behind.
    bool FinishSide(int page, const std::string& side, std::string& error);
    bool FinishPage(int page, std::string& error);
    bool FinishAll(std::string& error);

    // The sides of a page that have chunks and no file yet, in order; the
    // pages with such sides.
    std::vector<std::string> OpenSides(int page) const;
    std::vector<int> OpenPages() const;

    const std::vector<std::string>& Written() const { return m_written; }

private:
    struct Image {
        ChunkMetadata format;
        std::vector<std::uint8_t> bytes;
    };
    bool Write(const std::pair<int, std::string>& key, Image& image, std::string& error);

    std::string m_folder;
    std::string m_pattern;
    bool m_extensionByFormat = false;
    bool m_overwrite = true;
    std::map<std::pair<int, std::string>, Image> m_open;
    std::vector<std::string> m_written;
};

}  // namespace j82scan
