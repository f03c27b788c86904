// Library files the stand-in reads: one cut short or with more than it
// announces is refused, and a description whose record holds itself or
// whose interface derives from itself is answered, not followed without
// end.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/wide_string.h"
#include "platform/com/atl/com_ptr.h"
#include "platform/com/type_info.h"
#include "platform/com/typelib/library_model.h"
#include "platform/files/windows_path.h"

namespace {

using namespace platform::com::typelib;

// The stream is a temporary, so it is flushed and closed at the end of its statement, before the
// path is returned and the file loaded. Tests need different names, or one would overwrite
// another's file.
std::u16string WriteLibrary(const std::vector<std::uint8_t>& bytes, const char* name)
{
    const std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return platform::Widen(path);
}

// Builds the smallest library with both kinds of loop: a record with a field of its own type and
// an interface that is its own base. The record is type 0 and the interface type 1, the indexes
// the second test asks for.
LibraryDescription SelfReferring()
{
    LibraryDescription library;
    library.name = "Looping";
    TypeDescription record;
    record.kind = TypeKind::Record;
    record.name = "Nested";
    Field plain;
    plain.name = "first";
    plain.type.vt = VT_I4;
    Field self;
    self.name = "again";
    self.type.vt = VT_USERDEFINED;
    self.type.name = "Nested";
    record.fields = {plain, self};
    TypeDescription derived;
    derived.kind = TypeKind::Interface;
    derived.name = "IRound";
    derived.base = "IRound";
    library.types = {record, derived};
    return library;
}

TEST(TypeLibraryFiles, ACutOrOverlongFileIsRefused)
{
    const std::vector<std::uint8_t> whole = LibraryWriter().Write(SelfReferring());
    CComPtr<ITypeLib> library;
    ASSERT_EQ(LoadTypeLib(WriteLibrary(whole, "whole.tlb").c_str(), &library.p), S_OK);
    // Losing just the last byte must be enough for a refusal.
    std::vector<std::uint8_t> cut(whole.begin(), whole.end() - 1);
    CComPtr<ITypeLib> none;
    EXPECT_EQ(LoadTypeLib(WriteLibrary(cut, "cut.tlb").c_str(), &none.p), TYPE_E_CANTLOADLIBRARY);
    // The announced length covers one byte less than the types hold.
    std::vector<std::uint8_t> overlong = whole;
    // Only the byte at offset 8 changes and the file keeps its full size, so here the mismatch is
    // the sole reason to refuse it.
    overlong[8] = static_cast<std::uint8_t>(overlong[8] - 1);
    EXPECT_EQ(LoadTypeLib(WriteLibrary(overlong, "overlong.tlb").c_str(), &none.p), TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(LoadTypeLib(u"/no/such/library.tlb", &none.p), STG_E_FILENOTFOUND);
}

TEST(TypeLibraryFiles, TypesThatReferToThemselvesAreAnsweredNotFollowed)
{
    CComPtr<ITypeLib> library;
    ASSERT_EQ(LoadTypeLib(WriteLibrary(LibraryWriter().Write(SelfReferring()), "self.tlb").c_str(), &library.p), S_OK);
    CComPtr<ITypeInfo> record;
    ASSERT_EQ(library->GetTypeInfo(0, &record.p), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(record->GetTypeAttr(&attributes), S_OK);
    // A record containing itself would need an infinite size, so zero is reported.
    EXPECT_EQ(attributes->cbSizeInstance, 0u);  // no layout
    record->ReleaseTypeAttr(attributes);
    VARDESC* field = nullptr;
    // Even the plain VT_I4 field is refused: without a layout for the record, no field has an
    // offset.
    EXPECT_EQ(record->GetVarDesc(0, &field), TYPE_E_ELEMENTNOTFOUND);

    CComPtr<ITypeInfo> round;
    ASSERT_EQ(library->GetTypeInfo(1, &round.p), S_OK);
    ASSERT_EQ(round->GetTypeAttr(&attributes), S_OK);
    // The interface declares no functions, and going up to its base must not count round in
    // circles.
    EXPECT_EQ(attributes->cFuncs, 0);
    round->ReleaseTypeAttr(attributes);
}

}  // namespace
