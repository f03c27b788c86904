#pragma once

// An image description to and from a result metadata document:
// <Result> with Format, Address, ImageDimensions and Resolutions, as the
// driver writes one for every chunk. An operation document (<Operation>
// holding the Result documents of one read) describes by its first Result
// that has a Format.
#include <string>

#include "platform/com/com.h"
#include "rasterbuffers/descriptor_fields.h"

namespace rasterbuffers {

// Takes the description from the document into values (the boundary is
// kept). Texts are compared exactly; an unknown or missing text gives -1
// (interleave: 2); a missing number its default. E_INVALIDARG, values
// untouched, when the text does not parse or holds no Result.
HRESULT DescriptionFromXml(const WCHAR* xml, DescriptorValues& values);

// The description as a Result document.
std::u16string DescriptionToXml(const DescriptorValues& values);

}  // namespace rasterbuffers
