/*
 * Passes a batch's chunks on to the image files and reports sides and pages on standard error as
 * they are finished. Add keeps each page's resolution and file kinds until PageEnded prints them
 * and forgets the page; Finish does the same for the pages still left at the end. EndBatch then
 * lists the written files on standard output, which this code uses for nothing else, and gives the
 * exit code.
 */
#include "tools/j82-scan/batch_progress.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace j82scan {

// Empty when the resolutions are equal or unknown. For 300 x 600 dpi in PNM files it advises
// scaling to 600/300 of the width, that is, twice as wide.
std::string ResolutionNote(int x, int y, bool anymap, bool jpeg)
{
    if (x <= 0 || y <= 0 || x == y) return "";
    std::string note = " (" + std::to_string(x) + " x " + std::to_string(y) + " dpi";
    if (jpeg) note += std::string(anymap ? ": the JPEG files say so" : ", as the JPEG files say");
    if (anymap) {
        note += std::string(jpeg ? "; " : ": ") + "the PNM files hold no density and look squashed unless scaled to " +
                std::to_string(y) + "/" + std::to_string(x) + " of their width";
    }
    return note + ")";
}

void BatchProgress::Add(const ChunkMetadata& metadata, const std::uint8_t* data, std::size_t size)
{
    // Creates the entry with the page's first chunk. Its presence also marks the page as not yet
    // reported.
    PageFormat& page = m_pages[metadata.page];
    if (metadata.xResolution > 0) page.x = metadata.xResolution;
    if (metadata.yResolution > 0) page.y = metadata.yResolution;
    // Line art sent as grey JPEG is written as a bitmap.
    if (metadata.Jpeg() && metadata.bwThreshold < 0) page.jpeg = true;
    else page.anymap = true;
    m_files.Add(metadata, data, size);
}

bool BatchProgress::WriteSide(int page, const std::string& side, std::string& error)
{
    // A side can be finished without a new file; comparing the counts keeps "done" for sides that
    // produced one.
    const std::size_t before = m_files.Written().size();
    if (!m_files.FinishSide(page, side, error)) return false;
    if (m_files.Written().size() > before) std::fprintf(stderr, "page %d %s done\n", page, side.c_str());
    return true;
}

bool BatchProgress::SideEnded(int page, const std::string& side, std::string& error)
{
    return WriteSide(page, side, error);
}

bool BatchProgress::PageEnded(int page, std::string& error)
{
    // Closes the sides whose end was not announced on its own, so their lines come before the
    // page's.
    for (const std::string& side : m_files.OpenSides(page)) {
        if (!WriteSide(page, side, error)) return false;
    }
    const auto it = m_pages.find(page);
    if (it == m_pages.end()) return true;  // said already, or nothing came of it
    const PageFormat& f = it->second;
    std::fprintf(stderr, "page %d done%s\n", page, ResolutionNote(f.x, f.y, f.anymap, f.jpeg).c_str());
    m_pages.erase(it);
    return true;
}

bool BatchProgress::Finish(std::string& error)
{
    // Joins pages with open files and pages not yet reported: 2, 3 and 1, 2 become 1, 2, 3.
    // Sorting comes first because unique drops only neighbouring repeats. The separate list is
    // needed because PageEnded erases from m_pages.
    std::vector<int> pages = m_files.OpenPages();
    for (const auto& [page, format] : m_pages) pages.push_back(page);
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    for (const int page : pages) {
        if (!PageEnded(page, error)) return false;
    }
    return true;
}

int EndBatch(const ImageFiles& files, const std::string& folder, const std::string& failure)
{
    // Printed after a failure too, so the images finished before it are still listed.
    for (const std::string& path : files.Written()) std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    if (!failure.empty()) {
        std::fprintf(stderr, "j82-scan: %s\n", failure.c_str());
        if (!files.Written().empty()) {
            std::fprintf(stderr, "%zu images written to %s before that\n", files.Written().size(), folder.c_str());
        }
        return 1;
    }
    std::fprintf(stderr, "%zu images written to %s\n", files.Written().size(), folder.c_str());
    return 0;
}

}  // namespace j82scan
