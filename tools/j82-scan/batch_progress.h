#pragma once

// A batch's images written as their sides and pages end, each said on
// standard error as it is written: one line a side ("page 1 Front done")
// and one a page ("page 1 done"), on both roads and in every format. A page
// scanned at a different resolution across than down says so on its line,
// with what that means for its files.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "tools/j82-scan/chunk_metadata.h"
#include "tools/j82-scan/image_files.h"

namespace j82scan {

class BatchProgress {
public:
    explicit BatchProgress(ImageFiles& files) : m_files(files) {}

    void Add(const ChunkMetadata& metadata, const std::uint8_t* data, std::size_t size);
    // False with the reason when an image cannot be written.
    bool SideEnded(int page, const std::string& side, std::string& error);
    // The sides of the page still open are written and said, then the page.
    bool PageEnded(int page, std::string& error);
    // Every page still open ended (the batch ended without its page's end).
    bool Finish(std::string& error);

private:
    bool WriteSide(int page, const std::string& side, std::string& error);

    // What a page's line says of its resolution: across and down, and
    // whether its files carry that (JPEG) or not (portable anymaps).
    struct PageFormat {
        int x = 0;
        int y = 0;
        bool anymap = false;
        bool jpeg = false;
    };
    ImageFiles& m_files;
    std::map<int, PageFormat> m_pages;
};

// The batch's end: the files written, one a line on standard output, then
// on standard error the failure (exit code 1) or how many were written (0).
int EndBatch(const ImageFiles& files, const std::string& folder, const std::string& failure);

// The note on a page's line: empty when the resolution is the same across
// and down.
std::string ResolutionNote(int x, int y, bool anymap, bool jpeg);

}  // namespace j82scan
