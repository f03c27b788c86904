#pragma once

// The imprinter's parameter record of a job (39 bytes, host order), handed to
// the command layer's SetImprParameterNew, which frames it as
// AVDT_IMPR_PARAMETER and turns its 32-bit fields big-endian.
#include "driver/device/engine_imprinter_records.h"
#include "driver/imprinter/imprint_layout.h"

// Bytes 2-6: 1 and the length 39; the counter start (its low 32 bits) and
// digits, both 0 without a counter; the three positions; the rest 0.
ImprParameterRecord BuildImprParameterRecord(bool bCounterPresent, LONGLONG llCounterStart, BYTE byCounterDigits,
                                             const ImprintLayout& layout);
