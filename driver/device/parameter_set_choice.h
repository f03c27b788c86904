#pragma once

// Which of the settings object's parameter sets (front, back, third) the
// driver's scan takes its gamma tables and colour matrix from.
#include "driver/device/gamma_layout.h"

enum class ParameterSetId {
    Front,
    Back,
    Third,
};

// The driver's selection flags, cleared by every conversion.
struct ParameterSetSelection {
    bool thirdSelected = false;
    bool backSelected = false;
};

// Gamma tables: the third set when it is selected, else the back set when
// the back side is selected, else the front set.
ParameterSetId GammaSetFor(const ParameterSetSelection& selection);

// Matrix: the back set when the back side is selected, else the front set.
// A scan of the third set takes the third matrix itself.
ParameterSetId MatrixSetFor(const ParameterSetSelection& selection);

// The three tables handed to the driver and how many bytes of each it sends.
struct GammaTableView {
    BYTE* red = nullptr;
    BYTE* green = nullptr;
    BYTE* blue = nullptr;
    DWORD size = 0;
};

GammaTableView ViewOf(GammaTables& tables, GammaEntryWidth width);
