#pragma once

// Reading and writing the files of documents. Names are Windows paths (or
// host paths); a URL is refused, so nothing is read from or written to the
// network.
#include <string>
#include <string_view>

namespace xmldom {

// False with the reason when the file cannot be read.
bool ReadDocumentFile(std::u16string_view fileName, std::string& bytes, std::u16string& reason);
// Creates or replaces the file.
bool WriteDocumentFile(std::u16string_view fileName, const std::string& bytes);

}  // namespace xmldom
