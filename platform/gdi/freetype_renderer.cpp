/*
 * Opens a font file with FreeType, scales it to the requested size and delivers each glyph as a
 * list of ink dots. OpenFreeTypeFont picks the file and opens the face under the library's lock,
 * then hands it to a FreeTypeFont, which owns it until destruction. The constructor sets the scale
 * and works out the cell metrics once, so these can be read without a lock. Rendering reuses the
 * face's single glyph slot and therefore runs under the font's own lock.
 */
#include "platform/gdi/freetype_renderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/base/mutex.h"
#include "platform/base/win_errors.h"
#include "platform/gdi/face_table.h"

namespace platform::gdi {
namespace {

// One library for the process. Opening and closing faces goes through its
// lock, as FreeType asks; each face has a lock of its own for its glyphs.
struct FreeTypeLibrary {
    // Taken to open or close a face with the library, as FreeType asks; a face's own lock is taken after it, never
    // before.
    platform::Mutex mutex;
    FT_Library library = nullptr;  // made with the instance, never changed
    // Remembers a failed initialisation, so that later attempts to open a font are refused instead
    // of using the library.
    bool failed = false;
};

FreeTypeLibrary& Library()
{
    // Allocated once and never freed, so a font destroyed late in process exit can still take the
    // library's lock.
    static FreeTypeLibrary* instance = [] {
        auto* created = new FreeTypeLibrary;
        created->failed = FT_Init_FreeType(&created->library) != 0;
        return created;
    }();
    return *instance;
}

// Em size in dots, vertically and horizontally; the two differ only when the request names a
// usable width.
struct ScaledFace {
    double emDots;
    double widthDots;
};

ScaledFace ScaleFor(const FontRequest& request, FT_Face face, const TT_OS2* os2, double winAscent, double winDescent)
{
    const double unitsPerEm = face->units_per_EM;
    // The em size is 12 dots when the height is 0. A positive height is a cell height: with 2000
    // units per em and ascent plus descent of 2400, a height of 24 gives 24 * 2000 / 2400 = 20
    // dots.
    double em = 12;
    if (request.height < 0) em = -static_cast<double>(request.height);
    if (request.height > 0) em = request.height * unitsPerEm / (winAscent + winDescent);
    double width = em;
    if (request.width != 0 && os2 != nullptr && os2->xAvgCharWidth > 0) {
        // With 2000 units per em and an average width of 1000 units, a requested width of 10 gives
        // a horizontal em of 20 dots. Without a usable average width the face keeps its natural
        // proportions.
        width = std::abs(static_cast<double>(request.width)) * unitsPerEm / os2->xAvgCharWidth;
    }
    return ScaledFace{em, width};
}

std::string DescribeFace(FT_Face face, const char* file)
{
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(Library().library, &major, &minor, &patch);
    const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
    char text[256];
    // Font_Revision is a 16.16 fixed-point number, so 0x00028000 prints as 2.50. Text beyond the
    // buffer is cut off.
    std::snprintf(text, sizeof(text), "FreeType %d.%d.%d, %s %s revision %.2f, %s%s", major, minor, patch,
                  face->family_name != nullptr ? face->family_name : "?",
                  face->style_name != nullptr ? face->style_name : "?",
                  head != nullptr ? head->Font_Revision / 65536.0 : 0.0, kFontFolder, file);
    return text;
}

class FreeTypeFont final : public FontInstance {
public:
    FreeTypeFont(FT_Face face, const char* file, const FontRequest& request) : m_face(face)
    {
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
        const double winAscent = os2 != nullptr ? os2->usWinAscent : face->ascender;
        // FreeType's descender is negative below the baseline while the OS/2 value is positive,
        // hence the sign change in the fallback.
        const double winDescent = os2 != nullptr ? os2->usWinDescent : -face->descender;
        const ScaledFace scaled = ScaleFor(request, face, os2, winAscent, winDescent);
        FT_Size_RequestRec size{};
        size.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
        // FreeType takes sizes in 64ths of a dot: 12.5 dots are passed as 800.
        size.width = std::lround(scaled.widthDots * 64);
        size.height = std::lround(scaled.emDots * 64);
        FT_Request_Size(face, &size);

        const double dotsPerUnit = scaled.emDots / face->units_per_EM;
        m_ascent = static_cast<int>(std::lround(winAscent * dotsPerUnit));
        // Ascent and descent are rounded separately, so the cell can differ from the rounded sum:
        // 18.6 and 4.6 give 19 + 5 = 24, not 23.
        const int cell = m_ascent + static_cast<int>(std::lround(winDescent * dotsPerUnit));
        const double position = post != nullptr ? post->underlinePosition : face->underline_position;
        const double thickness = post != nullptr ? post->underlineThickness : face->underline_thickness;
        const int thick = std::max(1, static_cast<int>(std::lround(thickness * dotsPerUnit)));
        // The position counts upwards from the baseline but rows count downwards, hence the
        // subtraction. With ascent 19, position -2 and cell 24, the line starts at row 21; if it
        // is 4 dots thick, the limit 24 - 4 moves it up to 20, so it stays inside the cell.
        const int top = std::min(m_ascent - static_cast<int>(std::lround(position * dotsPerUnit)), cell - thick);
        m_metrics = FontMetrics{cell, top, thick};
        m_description = DescribeFace(face, file);
    }

    ~FreeTypeFont() override
    {
        FreeTypeLibrary& library = Library();
        // Closing a face changes the library's shared state, so it needs the library's lock, not
        // only the font's.
        platform::MutexLock lock(library.mutex);
        FT_Done_Face(m_face);
    }

    FontMetrics Metrics() const override { return m_metrics; }

    // Returns the advance in dots, or 0 if the glyph cannot be loaded. Dots are appended to ink
    // without clearing it, so a caller can collect a whole line; a null ink measures only.
    int RenderGlyph(char32_t code, int penX, std::vector<InkDot>* ink) override
    {
        // Each load overwrites the glyph slot, so the lock must last until the final dot is read.
        platform::MutexLock lock(m_mutex);
        // A character the face lacks gets index 0, which is the face's missing-character glyph, so
        // it still has an advance.
        const FT_UInt index = FT_Get_Char_Index(m_face, code);
        if (FT_Load_Glyph(m_face, index, FT_LOAD_TARGET_MONO) != 0) return 0;
        FT_GlyphSlot slot = m_face->glyph;
        // The advance is in 64ths of a dot; adding 32 rounds to the nearest: 608 (9.5 dots)
        // becomes 640 >> 6 = 10.
        const int advance = static_cast<int>((slot->advance.x + 32) >> 6);
        if (ink == nullptr) return advance;
        if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return advance;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.buffer == nullptr) return advance;
        const int rows = static_cast<int>(bitmap.rows);
        const int pitch = std::abs(bitmap.pitch);
        for (int r = 0; r < rows; ++r) {
            // A negative pitch means the buffer starts with the bottom row.
            const unsigned char* line =
                bitmap.buffer + static_cast<ptrdiff_t>(bitmap.pitch >= 0 ? r : rows - 1 - r) * pitch;
            for (unsigned c = 0; c < bitmap.width; ++c) {
                if ((line[c / 8] & (0x80 >> (c % 8))) != 0) {
                    // bitmap_top is the height of the top row above the baseline: with ascent 19
                    // and bitmap_top 14, the glyph starts at cell row 5. bitmap_left may be
                    // negative, so ink can lie left of the pen.
                    ink->push_back({penX + slot->bitmap_left + static_cast<int>(c), m_ascent - slot->bitmap_top + r});
                }
            }
        }
        return advance;
    }

    std::string Describe() const override { return m_description; }

private:
    FT_Face m_face;
    // Guards the face's glyph slot; held for one glyph.
    platform::Mutex m_mutex;
    // Measured when the face opens, never changed.
    int m_ascent = 0;
    FontMetrics m_metrics{};
    std::string m_description;
};

}  // namespace

std::shared_ptr<FontInstance> OpenFreeTypeFont(const FontRequest& request, DWORD& error)
{
    const FaceFiles& files = FaceFilesFor(request.face);
    const char* file = request.weight > kBoldWeightAbove ? files.boldFile : files.regularFile;
    const std::string path = std::string(kFontFolder) + file;
    FreeTypeLibrary& library = Library();
    FT_Face face = nullptr;
    {
        // Held only while the face is opened. The constructor runs without it, on a face that no
        // other thread can reach yet.
        platform::MutexLock lock(library.mutex);
        if (library.failed) {
            error = ERROR_NOT_SUPPORTED;
            return nullptr;
        }
        if (FT_New_Face(library.library, path.c_str(), 0, &face) != 0) {
            error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
    }
    return std::make_shared<FreeTypeFont>(face, file, request);
}

}  // namespace platform::gdi
