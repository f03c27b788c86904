// The string traits that adapt the typed operations to each store's value
// type.
#include "tests/xml_store/store_test_support.h"

namespace {

using namespace xmltest;

TEST(StringTraits, IntToTextWritesIntoANewOrTheGivenBuffer)
{
    MSXML6StoreSTL stl;
    MSXML6StoreBSTR bstr;
    WCHAR* text = nullptr;
    // INT_MIN is written as a subtraction because 2147483648 does not fit an int literal. Its
    // eleven characters are the longest text an int can give.
    stl.IntToText(&text, -2147483647 - 1);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"-2147483648");
    stl.IntToText(&text, 7);  // the same buffer again
    EXPECT_EQ(std::u16string(text), u"7");
    stl.FreeText(&text);
    EXPECT_EQ(text, nullptr);

    bstr.IntToText(&text, 123);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"123");
    // The string's length is that of the whole 32-character buffer, not of the three digits, so
    // the number has to be read up to its terminator.
    EXPECT_EQ(SysStringLen(text), 32u);
    bstr.FreeText(&text);
    EXPECT_EQ(text, nullptr);
}

TEST(StringTraits, BstrToValueCopiesAndFreesWhatItReplaces)
{
    MSXML6StoreBSTR store;
    BSTR source = SysAllocString(u"abc");
    BSTR out = SysAllocString(u"old");  // freed by the copy (ASan would see a leak)
    store.BSTRToValue(out, source);
    ASSERT_NE(out, source);
    EXPECT_EQ(std::u16string(out), u"abc");
    BSTR same = out;
    // Freeing the old value before copying would destroy the source here, since both are one
    // string; the unchanged pointer shows that neither step ran.
    store.BSTRToValue(out, out);
    EXPECT_EQ(out, same) << "nothing done for the same string";
    store.BSTRToValue(out, nullptr);
    EXPECT_EQ(out, nullptr);

    MSXML6StoreSTL stl;
    std::u16string value = u"old";
    stl.BSTRToValue(value, source);
    EXPECT_EQ(value, u"abc");
    stl.BSTRToValue(value, nullptr);
    EXPECT_EQ(value, u"");
    SysFreeString(source);
}

TEST(StringTraits, ValuesAndCharactersBecomeComStrings)
{
    MSXML6StoreSTL stl;
    MSXML6StoreBSTR bstr;
    BSTR made = nullptr;
    // The explicit length 3 carries the null in the middle. Built from the bare literal, the
    // string would end after "a".
    stl.ValueToBSTR(std::u16string(u"a\0b", 3), &made);
    EXPECT_EQ(SysStringLen(made), 3u);
    SysFreeString(made);
    // made still holds the pointer just freed, so the call has to overwrite it without freeing it.
    stl.CharsToBSTR(u"xyz", &made);
    EXPECT_EQ(std::u16string(made), u"xyz");
    SysFreeString(made);

    BSTR value = SysAllocString(u"val");
    bstr.ValueToBSTR(value, &made);
    EXPECT_NE(made, value);
    EXPECT_EQ(std::u16string(made), u"val");
    SysFreeString(made);
    bstr.ValueToBSTR(nullptr, &made);
    EXPECT_EQ(made, nullptr);

    bool mustFree = true;
    // The result is the caller's own string, not a copy, so mustFree has to come back false. It
    // starts as true to show that the call clears it.
    EXPECT_EQ(bstr.ValueChars(value, mustFree), value);
    EXPECT_FALSE(mustFree);
    const std::u16string text = u"chars";
    mustFree = true;
    EXPECT_EQ(stl.ValueChars(text, mustFree), text.c_str());
    EXPECT_FALSE(mustFree);
    SysFreeString(value);
}

TEST(StringTraits, ABstrStoreReplacesTheCallersStringOnlyOnSuccess)
{
    MSXML6StoreBSTR store;
    ASSERT_TRUE(store.ParseXML(u"<r><v>new</v></r>"));
    ASSERT_TRUE(store.SetContext(u"/r"));
    BSTR out = SysAllocString(u"old");
    // Keeping the pointer shows that a failed read leaves the very same allocation, not merely
    // equal text.
    BSTR before = out;
    EXPECT_FALSE(store.GetString(u"missing", out));
    EXPECT_EQ(out, before);
    EXPECT_TRUE(store.GetString(u"v", out));
    EXPECT_EQ(std::u16string(out), u"new");
    SysFreeString(out);
}

}  // namespace
