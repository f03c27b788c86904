#pragma once

// The settings object's gamma and matrix operations with their tracing and
// error messages. They are templates over the settings class, so that they
// log and trace under that class's own feature name; the settings class
// forwards its members to them, e.g.
//
//     bool ParseGamma(const WCHAR* text, BYTE* pbyData)
//     { return ParseGammaOf(this, text, pbyData, GammaEntryWidthOf(IsTwoByteGamma())); }
//
// Every failure is logged at the error level and reported by the result;
// nothing throws.
#include <cstring>

#include "driver/device/parameter_set_choice.h"
#include "driver/settings/gamma_text.h"
#include "driver/settings/matrix_text.h"
#include "support/logging/func_trace.h"
#include "support/logging/log_client.h"

// Parses a gamma text (null reads as empty) into a 512-byte table; all 512
// bytes are written on success, none on failure.
template <class Settings>
bool ParseGammaOf(Settings* self, const WCHAR* text, BYTE* pbyData, GammaEntryWidth width)
{
    bool result = false;
    FUNC_TRACE_OF(self, u"ParseGamma");
    FUNC_TRACE_INPUT_OF(self, SetReturnBool, &result);
    if (pbyData == nullptr) {
        LOG_ERROR_OF(self, u"ParseGamma failed because of invalid pbyData");
        FUNC_TRACE_END();
        return result;
    }
    GammaTable table;
    switch (ParseGammaText(text != nullptr ? text : u"", width, table)) {
    case ItemTextResult::WrongLength: LOG_ERROR_OF(self, u"ParseGamma failed because of wrong string length"); break;
    case ItemTextResult::BadValue: LOG_ERROR_OF(self, u"ParseGamma failed because of bad value"); break;
    case ItemTextResult::Parsed:
        std::memcpy(pbyData, table.data(), table.size());
        result = true;
        break;
    }
    FUNC_TRACE_END();
    return result;
}

// Parses a matrix text (null reads as empty) into nine values; nothing is
// written on failure.
template <class Settings>
bool ParseMatrixOf(Settings* self, const WCHAR* text, WORD* pMatrix)
{
    bool result = false;
    FUNC_TRACE_OF(self, u"ParseMatrix");
    FUNC_TRACE_INPUT_OF(self, SetReturnBool, &result);
    if (pMatrix == nullptr) {
        LOG_ERROR_OF(self, u"ParseMatrix failed because of invalid pMatrix");
        FUNC_TRACE_END();
        return result;
    }
    ColourMatrix matrix;
    switch (ParseMatrixText(text != nullptr ? text : u"", matrix)) {
    case ItemTextResult::WrongLength: LOG_ERROR_OF(self, u"ParseMatrix failed because of wrong string length"); break;
    case ItemTextResult::BadValue: LOG_ERROR_OF(self, u"ParseMatrix failed because of bad value"); break;
    case ItemTextResult::Parsed:
        for (std::size_t i = 0; i < matrix.size(); ++i) pMatrix[i] = matrix[i];
        result = true;
        break;
    }
    FUNC_TRACE_END();
    return result;
}

// The tables of the selected set, with the number of bytes sent per table.
template <class Settings>
GammaTableView GetGammaTableOf(Settings* self, GammaTables& front, GammaTables& back, GammaTables& third,
                               const ParameterSetSelection& selection, GammaEntryWidth width)
{
    GammaTableView view;
    FUNC_TRACE_OF(self, u"GetGammaTable");
    FUNC_TRACE_OUTPUTS(u"*pdwSize = %d", &view.size, FTP_DWORD);
    GammaTables* chosen = &front;
    switch (GammaSetFor(selection)) {
    case ParameterSetId::Third: chosen = &third; break;
    case ParameterSetId::Back: chosen = &back; break;
    case ParameterSetId::Front: break;
    }
    view = ViewOf(*chosen, width);
    FUNC_TRACE_END();
    return view;
}

// The matrix of the selected side (front or back).
template <class Settings>
ColourMatrix GetMartixOf(Settings* self, const ColourMatrix& front, const ColourMatrix& back,
                         const ParameterSetSelection& selection)
{
    FUNC_TRACE_OF(self, u"GetMartix");
    (void)funcTrace_;
    const ColourMatrix matrix = MatrixSetFor(selection) == ParameterSetId::Back ? back : front;
    FUNC_TRACE_END();
    return matrix;
}
