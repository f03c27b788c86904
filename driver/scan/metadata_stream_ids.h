#pragma once

// The IDs of the DocumentSource, ImageSource and Stream items a stream's
// absolute path (GetCurrentNodePath) runs through: each is the quoted value
// that follows "DocumentSources/List/Item[@ID=", "ImageSources/List/Item[@ID="
// or "Streams/List/Item[@ID=".
#include <string>

struct StreamIDs {
    std::u16string documentSource;
    std::u16string imageSource;
    std::u16string stream;
};

// False, with the failure text of the metadata writer, when a marker is
// missing or its ID is empty or not closed by a double quote.
bool StreamIDsFromPath(const std::u16string& path, StreamIDs& ids, std::u16string& failure);
