/*
 * Maps the selection flags to a parameter set and exposes a set's gamma tables as raw pointers.
 * The third flag outranks the back flag for gamma, while the matrix choice ignores it.
 */
#include "driver/device/parameter_set_choice.h"

ParameterSetId GammaSetFor(const ParameterSetSelection& selection)
{
    if (selection.thirdSelected) return ParameterSetId::Third;
    return selection.backSelected ? ParameterSetId::Back : ParameterSetId::Front;
}

ParameterSetId MatrixSetFor(const ParameterSetSelection& selection)
{
    return selection.backSelected ? ParameterSetId::Back : ParameterSetId::Front;
}

GammaTableView ViewOf(GammaTables& tables, GammaEntryWidth width)
{
    // The view owns nothing: its pointers lead into the caller's tables, which must outlive it.
    GammaTableView view;
    view.red = tables[0].data();
    view.green = tables[1].data();
    view.blue = tables[2].data();
    view.size = GammaTableSize(width);
    return view;
}
