/*
 * Writes a string to a gzip file in one call and reads one back block by block, reporting success
 * only when zlib also closes the file without error.
 */
#include "tests/common/transcripts/gzip_text.h"

#include <zlib.h>

namespace j82test {

bool WriteGzip(const std::string& path, const std::string& text)
{
    gzFile file = gzopen(path.c_str(), "wb9");
    if (file == nullptr) return false;
    const bool written =
        gzwrite(file, text.data(), static_cast<unsigned>(text.size())) == static_cast<int>(text.size());
    // Closing comes first, so the handle is released after a short write too.
    return gzclose(file) == Z_OK && written;
}

bool ReadGzip(const std::string& path, std::string& text)
{
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char block[65536];
    int got = 0;
    while ((got = gzread(file, block, sizeof block)) > 0) text.append(block, static_cast<size_t>(got));
    return gzclose(file) == Z_OK && got == 0;
}

}  // namespace j82test
