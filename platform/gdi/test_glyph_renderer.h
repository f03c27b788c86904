#pragma once

// The deterministic glyph renderer for tests: every dot it draws follows from
// the rules below, so a test can predict each byte rendered through GDI.
//
// A font of the test renderer, for a LOGFONTW with height h and width w:
// - Character height e: -h when h < 0, h - 2 when h > 0 (at least 1), 12 when
//   h is 0. Cell height H = e + 2 (rows 0 and 1 are the internal leading, never
//   inked): the height of every text extent. For h = -12: e = 12, H = 14.
// - Advance A of every character: w when w > 0, else e * 2 / 3 (8 for e = 12).
//   The extent of n characters (UTF-16 units; a surrogate pair counts once) is
//   n * A by H, and the advance width of every character code is A.
// - The glyph of a character with code point c, in its own cell of A columns
//   (column 0 at the pen position) and H rows (row 0 at the reference point):
//     row 2:          column k (k = 0..7, k < A) has ink when bit 7 - k of the
//                     low byte of c is set (the byte's most significant bit at
//                     column 0);
//     rows 3 .. H-1:  column 0 has ink; with a weight above 550 column 1 too
//                     (when A >= 2);
//     nothing else has ink.
//   The face name plays no part.
// - Underline: row H - 2 is inked across the whole extent (every column of
//   every character's cell), one row thick.
// - The narrow calls decode their text in the ANSI code page first, so a byte
//   of 0x80 in code page 1252 draws the glyph of U+20AC (low byte 0xAC).
// Drawing rotates this upright picture as every renderer's is rotated (see
// text_output.h). Example, "A" (0x41) at escapement 0 drawn at (0, 0) with
// h = -12, w = 0, weight 400, no underline, '#' ink:
//   rows 0-1   ........
//   row 2      .#.....#
//   rows 3-13  #.......
#include "platform/base/export.h"

namespace platform {

// Test hook: fonts created after this call are realised by the test renderer
// (true) or by FreeType (false, the default). Fonts already created keep theirs.
J82_PLATFORM_API void UseTestGlyphRenderer(bool use);
J82_PLATFORM_API bool IsTestGlyphRendererInUse();

namespace test_glyphs {
constexpr int kLeadingRows = 2;
constexpr int kCodeRow = 2;
}  // namespace test_glyphs

}  // namespace platform
