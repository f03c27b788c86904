/*
 * Fills the imprinter's parameter record from the counter settings and the positions of a finished
 * layout.
 */
#include "driver/imprinter/impr_parameter_record.h"

ImprParameterRecord BuildImprParameterRecord(bool bCounterPresent, LONGLONG llCounterStart, BYTE byCounterDigits,
                                             const ImprintLayout& layout)
{
    ImprParameterRecord record;
    record.Set(ByteField{2}, 1);
    record.Set(DWordField{3}, static_cast<std::uint32_t>(ImprParameterRecord::kSize));
    // The positions below are written even without a counter, so only the start and the digits
    // depend on this flag.
    if (bCounterPresent) {
        // A start of 0x100000005 is stored as 5.
        record.Set(ImprParameterField::CounterStart,
                   static_cast<std::uint32_t>(static_cast<std::uint64_t>(llCounterStart) & 0xFFFFFFFFu));
        record.Set(ImprParameterField::CounterDigits, byCounterDigits);
    }
    record.Set(ImprParameterField::CounterPosition, layout.dwCounterPosition);
    record.Set(ImprParameterField::TextPosition, layout.dwTextPosition);
    record.Set(ImprParameterField::DateTimePosition, layout.dwDateTimePosition);
    return record;
}
