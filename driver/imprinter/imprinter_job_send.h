#pragma once

// Sending a composed imprinter job through the command layer, in the order
// the scanner takes it: the page setting, the digit font, the text, the date
// and time with the separator font, the parameter record.
//
// Nothing is sent on a model without the second generation; with the command
// layer's generation flag clear every payload is dropped. A failed send does
// not stop the job and the job has no result: the scan goes on, as the
// imprinter is not what the page is scanned for. Each failure is logged with
// the command layer's error code.
//
// Engine is the command layer (CEngineInterface): its logging methods, its
// m_bNewCommandSet and m_dwLastError, and the operations
//     SetImprPageSettingNew(record, length), SendNew(data type, buffer,
//     length), SetImprParameterNew(record).
#include <span>

#include "driver/device/engine_opcodes.h"
#include "driver/imprinter/impr_date_time_payload.h"
#include "driver/imprinter/imprinter_job_plan.h"
#include "support/logging/log_client.h"

namespace imprinter_job_detail {

template <class Engine>
void NoteFailure(Engine& engine, bool sent, EngineDataType dataType)
{
    if (!sent) {
        LOG_WARN_OF(&engine, u"Imprinter data 0x%03X was not taken (error %u); the job goes on",
                    static_cast<unsigned>(dataType), static_cast<unsigned>(engine.m_dwLastError));
    }
}

template <class Engine>
void SendData(Engine& engine, const WCHAR* entered, EngineDataType dataType, std::span<std::uint8_t> payload)
{
    if (!engine.m_bNewCommandSet) return;
    LOG_INFO_OF(&engine, u"%s", entered);
    NoteFailure(engine, engine.SendNew(dataType, payload.data(), static_cast<DWORD>(payload.size())), dataType);
}

}  // namespace imprinter_job_detail

template <class Engine>
void SendImprinterJob(Engine& engine, ImprinterJobPlan plan, bool bSecondGeneration)
{
    using imprinter_job_detail::NoteFailure;
    using imprinter_job_detail::SendData;
    if (!bSecondGeneration) return;

    // The page-setting operation writes its own entry line.
    if (engine.m_bNewCommandSet) {
        NoteFailure(engine,
                    engine.SetImprPageSettingNew(plan.pageSetting.data(), static_cast<DWORD>(plan.pageSetting.size())),
                    AVDT_IMPR_PAGE_SETTING);
    }
    if (plan.digitFont) SendData(engine, u"SetImprDigitFontNew Entered", AVDT_IMPR_DIGIT_FONT, *plan.digitFont);
    SendData(engine, u"SetImprPrintOutDataNew Entered", AVDT_IMPR_PRINT_OUT_DATA, plan.printOut);
    if (plan.separatorFont) {
        // The date and time the scanner counts on from, read now.
        SYSTEMTIME now{};
        GetLocalTime(&now);
        auto dateTime = BuildImprDateTimePayload(now);
        SendData(engine, u"SetImprDateTimeNew Entered", AVDT_IMPR_DATE_TIME, dateTime);
        SendData(engine, u"SetImprSeparateFontNew Entered", AVDT_IMPR_SEPARATE_FONT, *plan.separatorFont);
    }
    if (engine.m_bNewCommandSet) NoteFailure(engine, engine.SetImprParameterNew(plan.parameter), AVDT_IMPR_PARAMETER);
}
