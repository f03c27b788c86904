// The example client's options marked in the driver's supported settings.
#include <gtest/gtest.h>

#include "driver/api/lld_control_codes.h"
#include "support/xml/msxml6_store_stl.h"
#include "tools/j82-scan/driver_library.h"
#include "tools/j82-scan/scan_options.h"

namespace {

// The driver library's own document, answered while no scanner is open.
std::u16string SupportedDocument()
{
    j82scan::DriverLibrary driver;
    std::string error;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns a string.
    EXPECT_TRUE(driver.Load(error)) << error;
    const auto supported = driver.Request(nullptr, PYRLLD_CC_GET_SUPPORTED);
    EXPECT_TRUE(supported.ok) << supported.error;
    return supported.xmlOut;
}

// Parses the document anew for each query. A path that matches nothing gives an empty string, so
// an expected "true" or "false" also proves that the node exists.
std::u16string AttributeAt(const std::u16string& document, const char16_t* path, const char16_t* name)
{
    MSXML6StoreSTL store;
    EXPECT_TRUE(store.ParseXML(document.c_str()));
    std::u16string value;
    if (store.SetContext(path)) store.GetAttribute(name, value);
    return value;
}

TEST(ScanOptions, MarkTheBackSideTheModeTheResolutionAndJpeg)
{
    // ApplyScanOptions changes this string in place, and the checks below read the marks back from
    // it.
    std::u16string document = SupportedDocument();
    j82scan::ScanOptions options;
    options.source = j82scan::ScanOptions::Source::Simplex;
    options.mode = j82scan::ScanOptions::Mode::Gray;
    options.resolution = 600;
    options.jpeg = false;
    std::string error;
    ASSERT_TRUE(j82scan::ApplyScanOptions(document, options, error)) << error;

    EXPECT_EQ(AttributeAt(document, u"//Item[@Name=\"ImageSource\"][@ID=\"Back1\"]", u"IsSet"), u"false");
    EXPECT_EQ(AttributeAt(document, u"//Item[@Name=\"Stream\"][@ID=\"Gray1\"]", u"IsSet"), u"true");
    // Choosing grey must also clear the other mode's stream, not just set its own.
    EXPECT_EQ(AttributeAt(document, u"//Item[@Name=\"Stream\"][@ID=\"Color1\"]", u"IsSet"), u"false");
    EXPECT_EQ(AttributeAt(document, u"//Item[@ID=\"Gray1\"]//Resolutions/Enum/Value[.=\"600\"]", u"IsCurrent"),
              u"true");
    // An unchosen resolution is expected to read as empty here, not as "false" the way an unchosen
    // item's IsSet does.
    EXPECT_EQ(AttributeAt(document, u"//Item[@ID=\"Gray1\"]//Resolutions/Enum/Value[.=\"300\"]", u"IsCurrent"), u"");
    EXPECT_EQ(AttributeAt(document, u"//Item[@ID=\"Gray1\"]//JPEGTransfer/Enum/Value[.=\"Off\"]", u"IsCurrent"),
              u"true");
}

TEST(ScanOptions, RefuseAResolutionTheScannerDoesNotOffer)
{
    std::u16string document = SupportedDocument();
    // Copied beforehand, since the call receives the document itself and could alter it.
    const std::u16string before = document;
    j82scan::ScanOptions options;
    // Only the resolution is set; the other options keep their defaults, so the refusal can be put
    // down to 250.
    options.resolution = 250;
    std::string error;
    EXPECT_FALSE(j82scan::ApplyScanOptions(document, options, error));
    EXPECT_NE(error.find("250"), std::string::npos);
    // Comparing the whole text catches a refusal that comes after some options were already
    // marked.
    EXPECT_EQ(document, before);
}

}  // namespace
