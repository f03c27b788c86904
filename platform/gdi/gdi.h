#pragma once

// The GDI part of the platform stand-in: fonts, memory device contexts,
// 1-bit DIB sections and text, with the ANSI code page that narrow text is
// read in.
#include "platform/gdi/code_page.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/dib_dump.h"
#include "platform/gdi/dib_section.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/gdi_types.h"
#include "platform/gdi/test_glyph_renderer.h"
#include "platform/gdi/text_output.h"
