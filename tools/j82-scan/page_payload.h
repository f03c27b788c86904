#pragma once

// The payload the client hands the in-process HAL for each page, as a
// capture pipeline's payload is: the raster-block set (and its block
// information) the page is read into, and a page descriptor of its own
// that takes the page's description. The blocks keep their own
// descriptions, which the service wrote block by block; the page's would
// otherwise land on the set's current block, the last one read. The page
// descriptor also keeps the page's whole metadata document as the
// in-process HAL hands it over from its own meta buffer.
#include <string>

#include "platform/com/atl/atl.h"

namespace j82scan {

class PagePayload;

// Null when the page descriptor cannot be made.
CComPtr<IUnknown> MakePagePayload(IUnknown* blockSet);
// The metadata document the last Produce handed the payload made by
// MakePagePayload ("" when none came), and forgets it.
std::u16string TakePageDocument(IUnknown* payload);

}  // namespace j82scan
