#pragma once

// Which font file stands in for a Windows face.
#include <string_view>

namespace platform::gdi {

struct FaceFiles {
    std::u16string_view windowsFace;
    const char* regularFile;  // inside kFontFolder
    const char* boldFile;
};

inline constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";

// The files for a face name (compared without case); a face not in the table
// gets the files of "Microsoft Sans Serif", as Windows substitutes its
// default face for an unknown one.
const FaceFiles& FaceFilesFor(std::u16string_view windowsFace);

}  // namespace platform::gdi
