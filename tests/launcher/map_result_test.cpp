// TWAIN result words to the launcher's status codes.
#include <gtest/gtest.h>

#include "launcher/twain_wrap.h"

namespace {

// One row of the mapping table: the packed result word handed in and the status that must come
// out. Rows hold either a bare return code or a return code joined with a condition code.
struct MapCase {
    TwainResult result;
    _AKSTATUS status;
};

class MapTwainResultTest : public testing::TestWithParam<MapCase> {};

TEST_P(MapTwainResultTest, MapsTheResultWord)
{
    // The mapping is asked of a wrapper that was never initialized, so no row needs a source or
    // depends on the row before it.
    CTWAINwrapOver wrap;
    // A result word packs two codes into one number, so a failing row prints it in hexadecimal.
    EXPECT_EQ(wrap.MapTwainResult(GetParam().result), GetParam().status) << std::hex << GetParam().result;
}

// Joins a condition code to TWRC_FAILURE, so that the failure rows below differ in their condition
// alone.
constexpr TwainResult Failure(TW_UINT16 condition) { return MakeTwainResult(TWRC_FAILURE, condition); }

// Conditions without a status of their own, such as TWCC_BUMMER and TWCC_SEQERROR, end in the
// general FAIL, and so does a failure that carries no condition. A bare TWRC_CHECKSTATUS is OK,
// but the same code joined with TWCC_BADVALUE is FAIL, so the mapping may not look at the return
// code alone.
INSTANTIATE_TEST_SUITE_P(
    Results, MapTwainResultTest,
    testing::Values(
        MapCase{TWRC_SUCCESS, AKHARDWARE_STATUS_OK}, MapCase{TWRC_CHECKSTATUS, AKHARDWARE_STATUS_OK},
        MapCase{TWRC_XFERDONE, AKHARDWARE_STATUS_OK}, MapCase{TWRC_CANCEL, AKHARDWARE_STATUS_USERCANCEL},
        MapCase{Failure(TWCC_LOWMEMORY), AKHARDWARE_STATUS_OUT_OF_MEMORY},
        MapCase{Failure(TWCC_NODS), AKHARDWARE_STATUS_OUT_OF_MEMORY},
        MapCase{Failure(TWCC_MAXCONNECTIONS), AKHARDWARE_STATUS_DRIVERBUSY},
        MapCase{Failure(TWCC_PAPERJAM), AKHARDWARE_STATUS_PAPERJAM},
        MapCase{Failure(TWCC_PAPERDOUBLEFEED), AKHARDWARE_STATUS_DOUBLE_FEED},
        MapCase{Failure(TWCC_CHECKDEVICEONLINE), AKHARDWARE_STATUS_NOTFOUND},
        MapCase{Failure(TWCC_INTERLOCK), AKHARDWARE_STATUS_LIDOPEN},
        MapCase{Failure(TWCC_NOMEDIA), AKHARDWARE_STATUS_ADF_EMPTY},
        MapCase{Failure(0x8000), AKHARDWARE_STATUS_DOCSKEW}, MapCase{Failure(0x8001), AKHARDWARE_STATUS_SHIPLOCK},
        MapCase{Failure(0x8002), AKHARDWARE_STATUS_BLANK_PAGE}, MapCase{Failure(TWCC_BUMMER), AKHARDWARE_STATUS_FAIL},
        MapCase{Failure(TWCC_SEQERROR), AKHARDWARE_STATUS_FAIL}, MapCase{TWRC_FAILURE, AKHARDWARE_STATUS_FAIL},
        MapCase{MakeTwainResult(TWRC_CHECKSTATUS, TWCC_BADVALUE), AKHARDWARE_STATUS_FAIL},
        MapCase{TWRC_DSEVENT, AKHARDWARE_STATUS_FAIL}, MapCase{TWRC_NOTDSEVENT, AKHARDWARE_STATUS_FAIL},
        MapCase{TWRC_ENDOFLIST, AKHARDWARE_STATUS_FAIL}));

}  // namespace
