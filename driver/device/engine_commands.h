#pragma once

// The engine's command set without the device: command blocks, records and
// payloads, and the parsers of the replies. Everything here is computation
// over bytes; nothing sends, logs or allocates a device. The command layer
// (CEngineInterface) is meant to write each operation as
//
//     build the block  ->  DoSCSICommand  ->  parse what was received
//
// How an operation uses these functions:
//
// - Blocks. Each operation builds its block with one Build...Block function
//   (engine_command_block.h) and passes block.data(), block.size() to
//   DoSCSICommand with its buffer, length and direction:
//       auto cdb = BuildReadNewBlock(AVDT_CALIBRATION_STEPS, kCalibrationStatusLength);
//   Classic READ and SEND carry a qualifier (engine_opcodes.h,
//   ClassicSendQualifier); the classic transfer length keeps its low 24 bits.
//
// - Replies. The command reads into a zeroed buffer of its own; the parser
//   gets only the bytes the transport reports as received:
//       std::array<std::uint8_t, 8> reply{};
//       ... DoSCSICommand(cdb.data(), cdb.size(), reply.data(), reply.size(), 1) ...
//       auto count = CalibrationStepCount(std::span(reply).first(received));
//   A parser never reads past its span; a field the span does not hold is
//   left as the record had it, or 0 for records the parser builds fresh. The
//   reads convert only after a successful command.
//
// - Identity (engine_identity_reply.h). Classic: INQUIRY of
//   kInquiryHeaderLength into the block (ApplyClassicInquiryReply); when
//   byte 0 is 6, INQUIRY of ClassicInquiryFullLength(AdditionalLength) and
//   apply again. Second generation:
//       header: INQUIRY of 5 bytes into a zeroed 128-byte buffer;
//       plan = PlanInquiryNewBody(received header);
//       Done: return the first command's result, block untouched;
//       Unreadable: the announced length is a multiple of 256, whose low byte
//         (all the command can ask for) is 0: send nothing more and fail
//         (SCANERR_UNKNOWN), block untouched;
//       ReadBody: zeroed buffer of plan.bufferSize, BuildInquiryNewBlock(
//         plan.allocationLength), data length plan.allocationLength;
//         caps = ConvertInquiryNewReply(received body, block); OR caps' flags
//         into m_bTrayHeightSupported ... m_bAbilityFlag7 and take
//         caps.backgroundReference into m_BackgroundReference when present.
//
// - Sense (engine_sense_data.h). Classic: REQUEST SENSE
//   (BuildRequestSenseBlock(m_bLongFormat)), ApplyClassicSenseReply into the
//   caller's block. Second generation: BuildRequestSenseNewBlock(automatic),
//   44 bytes, block := ConvertSenseNewReply(received). The transport then
//   stores the failed command's byte count with Set(SenseField::CommandInfo).
//
// - NVRAM (engine_nvram_data.h). Classic read: block := NVRAMFromWire(
//   received 167 bytes). Second generation: clear the block; READ 5 bytes;
//   layout = NVRAMNewLayout(received); when !layout.HasBody() return the first
//   READ's result (block cleared); else READ layout.size bytes into a zeroed
//   buffer and block := NVRAMFromNewReply(received, layout). Writing:
//   NVRAMToWire(block) (classic, qualifier kNVRAMQualifier) or
//   BuildSendNVRAMNewPayload(block); both leave the caller's block in host
//   order, so WriteNVRAM needs no copy of its own.
//
// - Sends with a payload build it by value (power timers, LED, tray height,
//   imprinter parameter and control payloads, calibration start, the flash
//   payload) and send payload.data(), payload.size(). The flash payload is
//   optional: no value means nothing is sent and the operation fails.
//
// - Payloads completed in the caller's buffer take the whole buffer as a
//   span and answer the length to send, or no value when the buffer does not
//   hold what its header announces (the operation then fails with
//   SCANERR_WRONG_PARAMETER and sends nothing): PrepareLCDDisplayData,
//   PrepareImprPageSetting. PrepareLCDStringRecord and ConvertLCDStringDataAll
//   work on fixed or caller-sized buffers in place.
//
// Records are byte arrays in host order with typed accessors
// (engine_host_block.h): block.Get(InquiryField::ADFMaxWidth),
// nvram.Set(NVRAMField::JamCount, 0), block.Get(ByteField{164}).
#include "driver/device/engine_calibration.h"
#include "driver/device/engine_command_block.h"
#include "driver/device/engine_flash_payload.h"
#include "driver/device/engine_identity_reply.h"
#include "driver/device/engine_imprinter_records.h"
#include "driver/device/engine_inquiry_data.h"
#include "driver/device/engine_lcd_payloads.h"
#include "driver/device/engine_nvram_data.h"
#include "driver/device/engine_opcodes.h"
#include "driver/device/engine_panel_payloads.h"
#include "driver/device/engine_sense_data.h"
