#pragma once

// ConvertXmlToImprinterParam: the first imprinter item of the supported
// document into the imprinter parameter record.
//
// The document comes in as a SettingsTextReader (stream_tone_reader.h) over
// the supported store: absolute XPaths, the text of the first match or
// false. One of them names an attribute ("(//Imprinters/List/Item)[1]/@IsSet"),
// whose text is the attribute's value, as the store's GetString gives it.
// The names of the imprint text come from an ImprintNameSource. The
// settings object forwards its member to the template below, so the
// conversion is traced under the settings class's own feature name:
//
//     bool ConvertXmlToImprinterParam(MSXML6StoreBSTR& store)
//     { return ConvertXmlToImprinterParamOf(this, ReaderOver(store), m_ImprintNames, m_ImprParam); }
//
// The conversion:
// - An item whose IsSet is not "true" (or no item, or no IsSet) disables
//   the imprinter; nothing else changes.
// - For an enabled item, each element changes only its own members, and only
//   when the document has it; a missing element leaves them as they were.
//   The imprint text (PrinterEscString) sets the escapes, separators, date
//   and time mode and text (imprinter_text.h).
// - The counter digits follow the counter escape: the CounterDigits value
//   (1 when the document has none) when the text has the counter, else 0.
// - Numbers are read under the "C" locale and held to the range of their
//   member: bytes to 0-255, the counter start to 64 bits, the top offset to
//   the finite range of a float.
// It never fails on a document; false only without a reader.
#include "driver/settings/imprinter_name_source.h"
#include "driver/settings/imprinter_param.h"
#include "driver/settings/stream_tone_reader.h"
#include "support/logging/func_trace.h"

bool ReadImprinterParam(const SettingsTextReader& read, ImprintNameSource& names, ImprinterParam& param);

template <class Settings>
bool ConvertXmlToImprinterParamOf(Settings* self, const SettingsTextReader& read, ImprintNameSource& names,
                                  ImprinterParam& param)
{
    bool result = false;
    FUNC_TRACE_OF(self, u"ConvertXmlToImprinterParam");
    FUNC_TRACE_INPUT_OF(self, SetReturnBool, &result);
    result = ReadImprinterParam(read, names, param);
    FUNC_TRACE_END();
    return result;
}
