/*
 * Cuts the three item IDs out of a stream's node path by searching the text for each list level's
 * marker. The levels are taken in the order document source, image source, stream, and the first
 * one that fails ends the work, leaving the IDs found before it in the output.
 */
#include "driver/scan/metadata_stream_ids.h"

namespace {

// The ID after the marker; false with the failure text when there is none.
bool IDAfter(const std::u16string& path, const std::u16string& level, std::u16string& id, std::u16string& failure)
{
    const std::u16string marker = level + u"/List/Item[@ID=";
    const size_t at = path.find(marker);
    if (at == std::u16string::npos) {
        failure = u"GenerateMetaData failed because strTemp.find(" + level + u") failed";
        return false;
    }
    const size_t open = at + marker.size();
    // The marker ends just before the opening quote. In Streams/List/Item[@ID="12"] open is at the
    // first quote, close at the second, and the ID is 12. An empty ID has close at open + 1.
    const size_t close = open < path.size() && path[open] == u'"' ? path.find(u'"', open + 1) : std::u16string::npos;
    if (close == std::u16string::npos || close == open + 1) {
        failure = u"GenerateMetaData failed because strTemp.find(" + level + u" ID) failed";
        return false;
    }
    id = path.substr(open + 1, close - open - 1);
    return true;
}

}  // namespace

bool StreamIDsFromPath(const std::u16string& path, StreamIDs& ids, std::u16string& failure)
{
    return IDAfter(path, u"DocumentSources", ids.documentSource, failure) &&
           IDAfter(path, u"ImageSources", ids.imageSource, failure) && IDAfter(path, u"Streams", ids.stream, failure);
}
