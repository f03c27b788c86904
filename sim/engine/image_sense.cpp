/*
 * Builds the sense records for image conditions, feeder faults and commands out of sequence; it
 * only fills values and keeps no state. The three image conditions go through one builder and
 * differ only in sense key and qualifier.
 */
#include "sim/engine/image_sense.h"

namespace sim {

namespace {

SenseData Condition(std::uint8_t key, bool ili, std::uint8_t ascq, const ImageCondition& c)
{
    SenseData s;
    s.senseKey = key;
    s.incorrectLength = ili;
    s.asc = kAscScanner;
    s.ascq = ascq;
    s.information = c.delivered;
    // Width and lines are cut to 24 bits because the classic reply has three bytes for each; the
    // byte count keeps all 32.
    s.pageValue1 = c.widthPixels & 0xFFFFFF;
    s.pageValue2 = c.lines & 0xFFFFFF;
    s.pageValue3 = c.imageBytes;
    return s;
}

}  // namespace

SenseData EndOfImageSense(const ImageCondition& c) { return Condition(kSenseNoSense, true, kAscqEndOfImage, c); }
SenseData RestartBoundarySense(const ImageCondition& c)
{
    return Condition(kSenseNoSense, true, kAscqRestartBoundary, c);
}
SenseData BlankPageSense(const ImageCondition& c) { return Condition(kSenseMediumError, true, kAscqBlankPage, c); }

SenseData FeederSense(std::uint8_t ascq)
{
    SenseData s;
    s.senseKey = kSenseMediumError;
    s.asc = kAscScanner;
    s.ascq = ascq;
    return s;
}

SenseData NoDocumentSense()
{
    SenseData s;
    s.senseKey = kSenseNotReady;
    s.asc = kAscScanner;
    s.ascq = kAscqNoDocument;
    return s;
}

SenseData ScanSequenceSense()
{
    SenseData s;
    s.senseKey = kSenseIllegalRequest;
    s.asc = 0x2C;
    return s;
}

}  // namespace sim
