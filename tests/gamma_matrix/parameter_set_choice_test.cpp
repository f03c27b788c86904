/*
 * Checks which parameter set the gamma tables and the colour matrix are taken from, and which
 * shading table types use two-byte gamma entries. ParameterSetChoice holds three table sets and
 * two matrices, and each case runs one combination of the third and back flags through
 * GetGammaTableOf, for both entry widths, and through GetMartixOf.
 */
#include "driver/settings/gamma_matrix_ops.h"
#include "tests/gamma_matrix/settings_fixture.h"

namespace {

struct ShadingCase {
    int shadingTableType;
    bool twoByte;
};

class TwoByteGammaCases : public testing::TestWithParam<ShadingCase> {};

TEST_P(TwoByteGammaCases, FollowsTheShadingTableType)
{
    EXPECT_EQ(IsTwoByteGammaEngine(static_cast<BYTE>(GetParam().shadingTableType)), GetParam().twoByte);
}

// Only 0x80 and 0x81 select one-byte entries. Their neighbours 0x7F and 0x82 and both ends of the
// byte range pin the limits.
INSTANTIATE_TEST_SUITE_P(Types, TwoByteGammaCases,
                         testing::Values(ShadingCase{0x00, true}, ShadingCase{0x7F, true}, ShadingCase{0x80, false},
                                         ShadingCase{0x81, false}, ShadingCase{0x82, true}, ShadingCase{0xFF, true}));

struct ChoiceCase {
    bool third;
    bool back;
    // The third flag outranks back for the tables, so both rows that set it expect 2 here.
    int gammaSet;   // 0 front, 1 back, 2 third
    int matrixSet;  // 0 front, 1 back
};

class ParameterSetChoice : public gammatest::LoggedSettings, public testing::WithParamInterface<ChoiceCase> {
protected:
    ParameterSetChoice()
    {
        for (int s = 0; s < 3; ++s) m_sets[s][0][0] = static_cast<BYTE>(s);
        // Different fills let the comparison by value tell the two matrices apart.
        m_matrices[0].fill(0x100);
        m_matrices[1].fill(0x200);
    }
    GammaTables m_sets[3]{};
    ColourMatrix m_matrices[2]{};
};

TEST_P(ParameterSetChoice, TablesAndMatrixComeFromTheSelectedSet)
{
    const ChoiceCase& c = GetParam();
    const ParameterSetSelection selection{c.third, c.back};
    for (const GammaEntryWidth width : {GammaEntryWidth::OneByte, GammaEntryWidth::TwoByte}) {
        const GammaTableView view = GetGammaTableOf(&m_settings, m_sets[0], m_sets[1], m_sets[2], selection, width);
        // Pointers are compared, not contents: the view refers to the caller's own arrays, which
        // must therefore outlive it.
        EXPECT_EQ(view.red, m_sets[c.gammaSet][0].data());
        EXPECT_EQ(view.green, m_sets[c.gammaSet][1].data());
        EXPECT_EQ(view.blue, m_sets[c.gammaSet][2].data());
        // The size counts bytes: 256 entries of one or two bytes each.
        EXPECT_EQ(view.size, width == GammaEntryWidth::TwoByte ? 512u : 256u);
    }
    EXPECT_EQ(GetMartixOf(&m_settings, m_matrices[0], m_matrices[1], selection), m_matrices[c.matrixSet]);
    EXPECT_TRUE(Traced(u"GetGammaTable Entered."));
    EXPECT_TRUE(Traced(u"GetMartix Entered."));
}

// With the third set selected the matrix still follows the side: the
// driver takes the third matrix itself.
INSTANTIATE_TEST_SUITE_P(Selections, ParameterSetChoice,
                         testing::Values(ChoiceCase{false, false, 0, 0}, ChoiceCase{false, true, 1, 1},
                                         ChoiceCase{true, false, 2, 0}, ChoiceCase{true, true, 2, 1}));

}  // namespace
