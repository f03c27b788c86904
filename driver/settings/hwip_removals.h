#pragma once

// What each image-processing switch of HWProps.ini removes from the
// supported document when it is 0, as one table in the order in which the
// scanner-data merge applies them. "To delete an element" means every
// element of that name anywhere in the document.
//
//   ACD             delete AutoColor
//   BPD             delete DiscardBlankPages
//   BPD_MODE2       delete TransferBlankPages
//   CropDeskew      delete AutoCrop and Straighten, and remove the OverScan
//                   attribute wherever it is "On" or "Auto"
//   Despeckle       delete Despeckle
//   IE              delete ImageEmphasis
//   RB              delete BackgroundRemoval
//   SB              delete SmoothBackground
//   WFP             delete WhiteFromPaper
//   TextBrightness  delete AutoSeparationCharBrightness
//   TextEnhancement delete TextEnhanced
//   Autobrightness  delete AutoBrightness
//   Moire           delete Blur
//   Rotate          delete Rotations and AlternateSides
//   BDR             every BitDepthReductions keeps only its "Threshold" value
//   Filter          every ImageFilters keeps only its "None" value
//   ColorDropout    every Filters keeps only its "None" value
// A value that is kept is marked IsCurrent and IsDefault "true".
#include <array>

#include "driver/settings/hwip_switches.h"
#include "support/xml/xml_store.h"

struct HWIPRemoval {
    HWIPSwitch which;
    // Elements deleted (up to two; null when unused).
    std::array<const char16_t*, 2> deleted;
    // The element whose Enum keeps one value, and that value (null when the
    // switch deletes instead).
    const char16_t* narrowed;
    const char16_t* keptValue;
    // The OverScan attributes "On" and "Auto" go as well.
    bool overScan;
};

inline constexpr std::array<HWIPRemoval, kHWIPSwitchCount> kHWIPRemovals{{
    {HWIPSwitch::ACD, {u"AutoColor", nullptr}, nullptr, nullptr, false},
    {HWIPSwitch::BPD, {u"DiscardBlankPages", nullptr}, nullptr, nullptr, false},
    {HWIPSwitch::BPD_MODE2, {u"TransferBlankPages", nullptr}, nullptr, nullptr, false},
    {HWIPSwitch::CropDeskew, {u"AutoCrop", u"Straighten"}, nullptr, nullptr, true},
    {HWIPSwitch::Despeckle, {u"Despeckle", nullptr}, nullptr, nullptr, false},
    {HWIPSwitch::IE, {u"ImageEmphasis", nullptr}, nullptr, nullptr, false},
    {HWIPSwitch::RB, {u"BackgroundRemoval", nullptr}, nullptr, nullptr, false},
    {HWIPSwitch::SB, {u"SmoothBackground", nullptr}, nullptr, nullptr, false},
    {HWIPSwitch::WFP, {u"WhiteFromPaper", nullptr}, nullptr, nullptr, false},
    {HWIPSwitch::TextBrightness, {u"AutoSeparationCharBrightness", nullptr}, nullptr, nullptr, false},
    {HWIPSwitch::TextEnhancement, {u"TextEnhanced", nullptr}, nullptr, nullptr, false},
    {HWIPSwitch::Autobrightness, {u"AutoBrightness", nullptr}, nullptr, nullptr, false},
    {HWIPSwitch::Moire, {u"Blur", nullptr}, nullptr, nullptr, false},
    {HWIPSwitch::Rotate, {u"Rotations", u"AlternateSides"}, nullptr, nullptr, false},
    {HWIPSwitch::BDR, {nullptr, nullptr}, u"BitDepthReductions", u"Threshold", false},
    {HWIPSwitch::Filter, {nullptr, nullptr}, u"ImageFilters", u"None", false},
    {HWIPSwitch::ColorDropout, {nullptr, nullptr}, u"Filters", u"None", false},
}};

// One switch's removal, from the document root; the store's position is kept.
void ApplyHWIPRemoval(MSXML6StoreBSTR& supported, const HWIPRemoval& removal);

// The removal of every switch that is off, in table order.
void ApplyHWIPRemovals(MSXML6StoreBSTR& supported, const HWIPSwitches& switches);
