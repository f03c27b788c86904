#pragma once

// Text written to and read back from a gzip file: the form the recorded
// transcripts of whole batches are kept in.
#include <string>

namespace j82test {

// False when the file cannot be made or written whole.
bool WriteGzip(const std::string& path, const std::string& text);
// Appends the file's text; false when it cannot be opened or read to its end.
bool ReadGzip(const std::string& path, std::string& text);

}  // namespace j82test
