#pragma once

// The settings readers' view of a settings document (SettingsTextReader,
// stream_tone_reader.h) over the driver's XML store: an absolute XPath in,
// the text of the first node it selects out (an attribute's text is its
// value), false when it selects nothing. The store's position is kept; a
// store that has none yet is left on its document element.
//
// The store must outlive the reader.
#include "driver/settings/stream_tone_reader.h"
#include "support/xml/xml_store.h"

SettingsTextReader ReaderOver(MSXML6StoreBSTR& store);
