#pragma once

// What the HAL service wrote of one page read into the in-process HAL's
// meta buffer, as the page payload received it: the read's operation
// document, that is the metadata of every chunk and the error document of
// a failure, in the order they came.
#include <string>
#include <vector>

namespace j82scan {

struct PageMeta {
    bool found = false;    // the buffer held a record
    int bwThreshold = -1;  // line art sent as grey: the threshold it asks for
    // "<code>: <description>" of every result that carries an error code:
    // a chunk's own (a double feed), led by "page N Side: ", and a failed
    // read's.
    std::vector<std::string> errors;
};

// From the operation document's text.
PageMeta ParsePageMeta(const std::u16string& operationDocument);

}  // namespace j82scan
