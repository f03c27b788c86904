// Schemas held by target namespace and validation against them.
#include <filesystem>
#include <fstream>

#include "tests/xml_store/store_test_support.h"

namespace {

using namespace xmltest;

// Checks the schemas a store holds, one for each target namespace, and how Validate applies the
// one that fits the document. The order of calls matters: ParseXML drops the schemas added before,
// so a document is parsed first, then come AddSchema and Validate. AddSchema checks a schema at
// once, and a rejected one is not kept. The tests run over both concrete stores, and a recording
// log at error level lets them compare messages as well as results.
constexpr const char16_t* kScannerNs = u"urn:j82:scanner";

// Describes a Scanner with one Dpi child, an integer up to maxValue. The value is spliced in
// without escaping, so pass plain digits. With the qualified element form Dpi must be in the
// target namespace too, which the default namespace in Parse provides.
std::u16string ScannerSchema(const char16_t* maxValue)
{
    return std::u16string(
               u"<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:j82:scanner\" "
               u"xmlns=\"urn:j82:scanner\" elementFormDefault=\"qualified\">"
               u"<xs:element name=\"Scanner\"><xs:complexType><xs:sequence>"
               u"<xs:element name=\"Dpi\"><xs:simpleType><xs:restriction base=\"xs:int\">"
               u"<xs:maxInclusive value=\"") +
           maxValue +
           u"\"/></xs:restriction></xs:simpleType></xs:element>"
           u"</xs:sequence></xs:complexType></xs:element></xs:schema>";
}

// Has no target namespace, so it can only be added under the empty one.
constexpr const char16_t* kPlainSchema =
    u"<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"Plain\" type=\"xs:string\"/>"
    u"</xs:schema>";

template <class Store>
class Schemas : public ::testing::Test {
protected:
    void Parse(const char16_t* dpi)
    {
        ASSERT_TRUE(store.ParseXML(
            (u"<Scanner xmlns=\"urn:j82:scanner\">\n<Dpi>" + std::u16string(dpi) + u"</Dpi>\n</Scanner>").c_str()));
    }

    // Declared before the store, so it is built first and destroyed last, and the back end is in
    // place for the store's whole life.
    StoreLog log{LOG_ERROR};
    Store store;
};

TYPED_TEST_SUITE(Schemas, StoreTypes);

TYPED_TEST(Schemas, ADocumentIsValidatedAgainstTheSchemaOfItsNamespace)
{
    // The fixture depends on the template parameter, so its members are found only through this.
    auto& s = this->store;
    this->Parse(u"600");
    EXPECT_FALSE(s.Validate()) << "no schema yet";
    ASSERT_TRUE(s.AddSchema(kScannerNs, ScannerSchema(u"1200").c_str()));
    // A schema for another namespace is held beside the first and does not disturb the check of
    // Scanner, where 600 is within 1200.
    ASSERT_TRUE(s.AddSchema(u"", kPlainSchema));
    EXPECT_TRUE(s.Validate());

    this->Parse(u"2400");
    EXPECT_FALSE(s.Validate()) << "parsing dropped the schemas";
    ASSERT_TRUE(s.AddSchema(kScannerNs, ScannerSchema(u"1200").c_str()));
    // Drops the messages of earlier calls, so the single entry expected below comes from this
    // Validate, which rejects 2400 against a limit of 1200.
    this->log->Clear();
    EXPECT_FALSE(s.Validate());
    const auto texts = this->log->Texts(FeatureNameOf<TypeParam>());
    ASSERT_EQ(texts.size(), 1u);
    // A search that may start only at position 0 tests for a prefix. The rest of the message is
    // the parser's own wording and is not compared.
    EXPECT_EQ(texts[0].rfind(u"Parse error in line 2: ", 0), 0u) << Utf8(texts[0]);

    // A schema added again under its namespace replaces the first.
    ASSERT_TRUE(s.AddSchema(kScannerNs, ScannerSchema(u"4800").c_str()));
    // 2400 is within 4800, so success shows that the limit of 1200 no longer applies.
    EXPECT_TRUE(s.Validate());
    EXPECT_TRUE(s.ClearSchemas());
    // With nothing left to clear the call returns false.
    EXPECT_FALSE(s.ClearSchemas());
    EXPECT_FALSE(s.Validate());
}

TYPED_TEST(Schemas, TheNamespaceIsCheckedWhenTheSchemaIsAdded)
{
    auto& s = this->store;
    this->Parse(u"600");
    struct Row {
        const char16_t* ns;
        std::u16string schema;
        const char16_t* logged;  // the start of the error line
    };
    // In order: two target namespaces that differ from the one given, a schema without a target
    // namespace, a root that is not a schema, a reference to an unknown type, and text that is not
    // well formed. Only the last fails as XML, so its message names a line and not the namespace.
    const Row rows[] = {
        {u"urn:other", ScannerSchema(u"1"), u"Parse error in urn:other: "},
        {u"", ScannerSchema(u"1"), u"Parse error in : "},
        {kScannerNs, kPlainSchema, u"Parse error in urn:j82:scanner: "},
        {kScannerNs, u"<NotASchema xmlns=\"urn:j82:scanner\"/>", u"Parse error in urn:j82:scanner: "},
        {kScannerNs,
         u"<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:j82:scanner\">"
         u"<xs:element name=\"E\" type=\"xs:noSuchType\"/></xs:schema>",
         u"Parse error in urn:j82:scanner: "},
        {kScannerNs, u"<xs:schema", u"Parse error in line 1: "},
    };
    for (const Row& row : rows) {
        this->log->Clear();
        EXPECT_FALSE(s.AddSchema(row.ns, row.schema.c_str())) << Utf8(row.schema);
        const auto texts = this->log->Texts(FeatureNameOf<TypeParam>());
        ASSERT_FALSE(texts.empty()) << Utf8(row.schema);
        EXPECT_EQ(texts[0].rfind(row.logged, 0), 0u) << Utf8(texts[0]);
    }
    EXPECT_FALSE(s.Validate()) << "nothing was added";
}

TYPED_TEST(Schemas, ASchemaNeverReadsAnotherSchemaDocument)
{
    auto& s = this->store;
    this->Parse(u"600");
    std::filesystem::create_directories(platform::HostPathOf(u"C:\\Schemas"));
    const std::string typesPath = platform::HostPathOf(u"C:\\Schemas\\types.xsd");
    // The unnamed stream is closed at the end of the statement, so the file is complete before
    // AddSchema runs.
    std::ofstream(typesPath) << "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                                "targetNamespace=\"urn:j82:types\"><xs:simpleType name=\"Dpi\">"
                                "<xs:restriction base=\"xs:int\"/></xs:simpleType></xs:schema>";
    const std::u16string location = platform::Utf8ToUtf16(typesPath);
    const std::u16string import =
        u"<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:j82:scanner\" "
        u"xmlns:t=\"urn:j82:types\"><xs:import namespace=\"urn:j82:types\" schemaLocation=\"" +
        location + u"\"/><xs:element name=\"Scanner\" type=\"t:Dpi\"/></xs:schema>";
    const std::u16string include =
        u"<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:j82:scanner\">"
        u"<xs:include schemaLocation=\"" +
        location + u"\"/></xs:schema>";
    // Were the imported document read, its type would resolve.
    EXPECT_FALSE(s.AddSchema(kScannerNs, import.c_str()));
    EXPECT_FALSE(s.AddSchema(kScannerNs, include.c_str()));
}

}  // namespace
