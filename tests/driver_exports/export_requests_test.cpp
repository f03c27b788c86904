/*
 * Sends requests that need no open scanner, so the handle is null, and compares the answers with
 * fixed text. CallForText wraps one call of the exported Control and hands back the output as an
 * owned string. The schema test also calls GetSchema directly, because its result code shows which
 * refusal was given, while Control returns just 1 or 0.
 */
#include <gtest/gtest.h>

#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_exports.h"
#include "driver/api/lld_result_codes.h"
#include "driver/export_requests.h"

namespace {

// Gives "<null>" when no text came back, so a missing answer can't pass for an empty one. The text
// is copied before the BSTR is freed, and a request that leaves an error document fails the test.
std::u16string CallForText(DWORD code, const WCHAR* in, int* ok)
{
    BSTR out = nullptr;
    BSTR error = nullptr;
    *ok = Control(nullptr, code, in, &out, nullptr, 0, nullptr, nullptr, &error);
    EXPECT_EQ(error, nullptr);
    std::u16string text = out != nullptr ? std::u16string(out) : u"<null>";
    SysFreeString(out);
    return text;
}

TEST(ExportRequests, ScannerListWithoutScannersHasNoDeviceId)
{
    int ok = 0;
    EXPECT_EQ(CallForText(PYRLLD_CC_GET_SCANNERS, nullptr, &ok), u"<DeviceList ScannerModel=\"J82\">\r\n</DeviceList>");
    EXPECT_EQ(ok, 1);
}

TEST(ExportRequests, NamespaceListHasTheFourNamespacesWithTheirBlanks)
{
    int ok = 0;
    const std::u16string p = kSchemaSitePrefix;
    EXPECT_EQ(CallForText(PYRLLD_CC_GET_NAMESPACES, nullptr, &ok),
              u"<NamespaceList>         <Namespace>" + p + u"/xmlschemas/1.0/Scanner</Namespace>         <Namespace>" +
                  p + u"/xmlschemas/1.0/PYRTypes</Namespace>         <Namespace>" + p +
                  u"/xmlschemas/1.0/Transform</Namespace>         <Namespace>" + p +
                  u"/xmlschemas/1.0/Document</Namespace>       </NamespaceList>");
    EXPECT_EQ(ok, 1);
}

TEST(ExportRequests, SchemasAreNotCarriedAndUnknownNamespacesAreRefused)
{
    // The match is exact: a lower-case "document" or a trailing blank turns the internal error of
    // a known namespace into an invalid parameter.
    const std::u16string p = kSchemaSitePrefix;
    struct Row {
        std::u16string uri;
        DWORD code;
    } rows[] = {
        {p + u"/xmlschemas/1.0/Scanner", LLD_ERR_INTERNAL},
        {p + u"/xmlschemas/1.0/PYRTypes", LLD_ERR_INTERNAL},
        {p + u"/xmlschemas/1.0/Transform", LLD_ERR_INTERNAL},
        {p + u"/xmlschemas/1.0/Document", LLD_ERR_INTERNAL},
        {p + u"/xmlschemas/1.0/document", LLD_ERR_INVALID_PARAMETER},
        {p + u"/xmlschemas/1.0/Document ", LLD_ERR_INVALID_PARAMETER},
        {u"", LLD_ERR_INVALID_PARAMETER},
    };
    for (const auto& r : rows) {
        BSTR out = nullptr;
        EXPECT_EQ(GetSchema(r.uri.c_str(), &out), r.code) << platform::Utf16ToUtf8(r.uri);
        EXPECT_EQ(out, nullptr);
    }
    // Starts at 1 so that the 0 checked below must come from Control.
    int ok = 1;
    EXPECT_EQ(CallForText(PYRLLD_CC_GET_SCHEMA, (p + u"/xmlschemas/1.0/Document").c_str(), &ok), u"<null>");
    EXPECT_EQ(ok, 0);
}

}  // namespace
