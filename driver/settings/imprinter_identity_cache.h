#pragma once

// The open scanner's imprinter blocks (its inquiry, information and NVRAM
// records), kept for the process as the driver's configuration read them,
// for the imprinter job. Guarded: driver objects of several threads may
// reach it at once.
#include "driver/device/engine_imprinter_records.h"

struct ImprinterIdentity {
    ImprInquiryRecord inquiry;
    ImprInfoRecord info;
    ImprNVMDataRecord nvram;
};

void CacheImprinterIdentity(const ImprinterIdentity& identity);

// A copy of the cached blocks; false (output unchanged) while nothing is
// cached.
bool GetCachedImprinterIdentity(ImprinterIdentity& identity);
