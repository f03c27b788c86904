/*
 * Maps a face name to its font files by a linear search.
 */
#include "platform/gdi/face_table.h"

#include "platform/base/wide_string.h"

namespace platform::gdi {
namespace {

// The first row doubles as the fallback for unknown names, so it must stay first.
constexpr FaceFiles kFaces[] = {
    {u"Microsoft Sans Serif", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},
    {u"Courier New", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"},
};

}  // namespace

const FaceFiles& FaceFilesFor(std::u16string_view windowsFace)
{
    for (const FaceFiles& faces : kFaces) {
        if (EqualNoCase(faces.windowsFace, windowsFace)) return faces;
    }
    return kFaces[0];
}

}  // namespace platform::gdi
