// The driver tests' J82 blocks (tests/common/j82_model/j82_profile.h) and what the
// simulated J82 delivers through the command layer say the same thing.
#include "tests/common/j82_model/j82_profile.h"
#include "tests/engine_ops/engine_ops_fixture.h"

namespace enginetest {
namespace {

using ProfileAgreement = EngineOpsTest;

// Reads the inquiry data from the simulated J82 in both generations and compares it, field by
// field, with the block the driver tests use. If either side is changed alone, this fails, so the
// two descriptions of the J82 must be edited together.
TEST_F(ProfileAgreement, TheIdentityFieldsOfTheTestBlockAreTheEnginesInBothGenerations)
{
    using namespace InquiryField;
    const EngineInquiryData expected = j82test::J82Inquiry();
    for (const bool newCommandSet : {true, false}) {
        SCOPED_TRACE(newCommandSet ? "second generation" : "classic");
        Bind(newCommandSet);
        EngineInquiryData inquiry;
        ASSERT_TRUE(newCommandSet ? engine.InquiryNew(inquiry) : engine.Inquiry(inquiry));
        for (ByteField f : {ProductQualifier, OpticalResolution, MaximumResolution, ColorPixelBound, GrayPixelBound,
                            Gray4bitsPixelBound, LineartPixelBound, HalftonePixelBound, ErrorDiffusionPixelBound,
                            ButtonNumber, ADFHardMaxLengthHighByte}) {
            // The offset printed on failure tells which field of the list differs.
            EXPECT_EQ(inquiry.Get(f), expected.Get(f)) << f.offset;
        }
        for (WordField f :
             {MaxGrayXRes, MaxGrayYRes, MaxColorXRes, MaxColorYRes, ADFMaxWidth, ADFMaxLength, ADFHardMaxLength}) {
            EXPECT_EQ(inquiry.Get(f), expected.Get(f)) << f.offset;
        }
        EXPECT_EQ(inquiry.Text(VendorIdent), expected.Text(VendorIdent));
        EXPECT_EQ(inquiry.Text(ProductIdent), expected.Text(ProductIdent));
        EXPECT_EQ(inquiry.Text(ProductReversion), expected.Text(ProductReversion));
        // Only the top bit of this byte has to agree; the other bits are not compared.
        EXPECT_EQ(inquiry.Get(AbilityEx8) & 0x80, expected.Get(AbilityEx8) & 0x80);
    }
    // Fixed values for two fields, because the comparisons above would also pass if both sides
    // were wrong in the same way.
    EXPECT_EQ(expected.Get(ADFMaxWidth), 2592);
    EXPECT_EQ(expected.Get(ColorPixelBound), 1);
}

}  // namespace
}  // namespace enginetest
