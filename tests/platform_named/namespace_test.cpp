// Named objects in one process: names, kinds, rights, counts and lifetimes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/base/user_identity.h"
#include "platform/services/services.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"

namespace {

// NamedHandles closed at the end of a test.
class NamedHandles {
public:
    ~NamedHandles()
    {
        for (HANDLE h : m_handles) CloseHandle(h);
    }
    // Returns the handle unchanged so that a create or open can be wrapped inside an assertion.
    // Null is not stored, so the destructor closes only handles that were obtained. It makes no
    // Windows call itself, which lets callers read the last error of the wrapped call afterwards.
    HANDLE Keep(HANDLE h)
    {
        if (h != nullptr) m_handles.push_back(h);
        return h;
    }

private:
    std::vector<HANDLE> m_handles;
};

enum class Kind { Event, Semaphore, Mapping };

const char* NameOf(Kind kind)
{
    switch (kind) {
    case Kind::Event: return "event";
    case Kind::Semaphore: return "semaphore";
    case Kind::Mapping: return "mapping";
    }
    return "?";
}

// Makes an object of the given kind with fixed settings: a manual-reset event that starts unset, a
// semaphore at 1 of 1, or a mapping of 4096 bytes. A null return leaves the reason in the last
// error for the caller to check.
HANDLE Create(Kind kind, const char16_t* name)
{
    switch (kind) {
    case Kind::Event: return CreateEventW(nullptr, TRUE, FALSE, name);
    case Kind::Semaphore: return CreateSemaphoreW(nullptr, 1, 1, name);
    case Kind::Mapping: return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name);
    }
    return nullptr;
}

// Asks for a single modest right, so a failure in the tests that use it points to the name or kind
// and not to missing access.
HANDLE Open(Kind kind, const char16_t* name)
{
    switch (kind) {
    case Kind::Event: return OpenEventW(SYNCHRONIZE, FALSE, name);
    case Kind::Semaphore: return OpenSemaphoreW(SYNCHRONIZE, FALSE, name);
    case Kind::Mapping: return OpenFileMappingW(FILE_MAP_READ, FALSE, name);
    }
    return nullptr;
}

constexpr Kind kKinds[] = {Kind::Event, Kind::Semaphore, Kind::Mapping};

TEST(NamedObjects, CreateFindsTheExistingObjectAndOpenNeedsOne)
{
    for (Kind kind : kKinds) {
        // Declared inside the loop so that its destructor frees the names before the next kind
        // uses them. Otherwise the next create would meet an object of another kind.
        NamedHandles h;
        // Plants an unrelated error. Finding ERROR_SUCCESS afterwards proves that a create of a
        // new object resets the last error itself.
        SetLastError(ERROR_INVALID_DATA);
        ASSERT_NE(h.Keep(Create(kind, u"Global\\J82Named")), nullptr) << NameOf(kind);
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << NameOf(kind);
        // The same object under either prefix or none.
        for (const char16_t* same : {u"Global\\J82Named", u"Local\\J82Named", u"J82Named"}) {
            ASSERT_NE(h.Keep(Create(kind, same)), nullptr) << NameOf(kind);
            EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS) << NameOf(kind);
            SetLastError(0);
            EXPECT_NE(h.Keep(Open(kind, same)), nullptr) << NameOf(kind);
        }
        // Names compare with their case.
        EXPECT_EQ(Open(kind, u"Global\\j82named"), nullptr) << NameOf(kind);
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << NameOf(kind);
        // Differs from the held name only in case, so it makes a separate object and must not
        // report ERROR_ALREADY_EXISTS.
        ASSERT_NE(h.Keep(Create(kind, u"J82NAMED")), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << NameOf(kind);
    }
}

TEST(NamedObjects, ANameOfAnotherKindFailsWithInvalidHandle)
{
    for (Kind holder : kKinds) {
        NamedHandles h;
        ASSERT_NE(h.Keep(Create(holder, u"Global\\J82Clash")), nullptr);
        for (Kind other : kKinds) {
            if (other == holder) continue;
            SetLastError(0);
            EXPECT_EQ(Create(other, u"Global\\J82Clash"), nullptr) << NameOf(holder) << " / " << NameOf(other);
            EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << NameOf(holder) << " / " << NameOf(other);
            SetLastError(0);
            // Opens without the prefix although the holder was made with it, so the clash must be
            // found on the name behind the prefix.
            EXPECT_EQ(Open(other, u"J82Clash"), nullptr) << NameOf(holder) << " / " << NameOf(other);
            EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << NameOf(holder) << " / " << NameOf(other);
        }
    }
}

TEST(NamedObjects, BadNamesFailWithTheWindowsErrors)
{
    // The prefix takes 7 characters and the rest MAX_PATH - 7, so the whole string is exactly
    // MAX_PATH long. That length is accepted, and the row with one more "n" is refused, so the
    // prefix counts towards the limit.
    const std::u16string longest = u"Global\\" + std::u16string(MAX_PATH - 7, u'n');
    struct Case {
        std::u16string name;
        DWORD error;  // 0: a good name
    };
    const Case cases[] = {
        {u"Global\\Folder\\Name", ERROR_PATH_NOT_FOUND},
        {u"Session\\1\\Name", ERROR_PATH_NOT_FOUND},
        {u"Global\\", ERROR_INVALID_NAME},
        {longest, 0},
        {longest + u"n", ERROR_FILENAME_EXCED_RANGE},
        // Only the prefixes as written are prefixes.
        {u"GLOBAL\\Name", ERROR_PATH_NOT_FOUND},
    };
    for (Kind kind : kKinds) {
        for (const Case& c : cases) {
            NamedHandles h;
            SetLastError(0);
            HANDLE made = h.Keep(Create(kind, c.name.c_str()));
            EXPECT_EQ(made != nullptr, c.error == 0) << NameOf(kind) << " " << platform::Utf16ToUtf8(c.name);
            if (c.error != 0) {
                EXPECT_EQ(GetLastError(), c.error) << platform::Utf16ToUtf8(c.name);
            }
        }
    }
    // A create accepts a null name and makes an unnamed object, but an open has nothing to look
    // for without one.
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(NamedObjects, AnObjectLivesUntilItsLastHandleCloses)
{
    for (Kind kind : kKinds) {
        // Plain handles instead of NamedHandles, because the order of the closes is what this test
        // is about.
        HANDLE first = Create(kind, u"J82Lifetime");
        ASSERT_NE(first, nullptr);
        HANDLE second = Open(kind, u"J82Lifetime");
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(CloseHandle(first));
        // The creating handle is closed by now, so this open succeeds only because second still
        // holds the object.
        HANDLE third = Open(kind, u"J82Lifetime");
        EXPECT_NE(third, nullptr) << NameOf(kind);
        CloseHandle(third);
        EXPECT_TRUE(CloseHandle(second));
        EXPECT_EQ(Open(kind, u"J82Lifetime"), nullptr) << NameOf(kind);
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
        // A new object of another kind may take the name now.
        Kind other = kind == Kind::Event ? Kind::Semaphore : Kind::Event;
        HANDLE fresh = Create(other, u"J82Lifetime");
        EXPECT_NE(fresh, nullptr);
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        CloseHandle(fresh);
    }
}

TEST(NamedObjects, AHandleHasTheRightsItWasOpenedWith)
{
    NamedHandles h;
    HANDLE event = h.Keep(CreateEventW(nullptr, TRUE, FALSE, u"Global\\J82Rights"));
    // Starts at 0 with a maximum of 2. The rows below rely on the count being 0 when each begins,
    // and this handle has full rights to restore it.
    HANDLE semaphore = h.Keep(CreateSemaphoreW(nullptr, 0, 2, u"Global\\J82RightsSem"));
    ASSERT_NE(event, nullptr);
    ASSERT_NE(semaphore, nullptr);
    struct Case {
        const char* what;
        DWORD access;
        bool canWait;
        bool canChange;
    };
    // The access values are used for both the event and the semaphore, so the modify right must
    // have the same effect on each. GENERIC_READ opens successfully but permits neither waiting
    // nor changing; GENERIC_WRITE maps to changing and GENERIC_EXECUTE to waiting.
    const Case cases[] = {
        {"SYNCHRONIZE", SYNCHRONIZE, true, false},
        {"modify state", EVENT_MODIFY_STATE, false, true},
        {"both", SYNCHRONIZE | EVENT_MODIFY_STATE, true, true},
        {"GENERIC_READ", GENERIC_READ, false, false},
        {"GENERIC_WRITE", GENERIC_WRITE, false, true},
        {"GENERIC_EXECUTE", GENERIC_EXECUTE, true, false},
        {"GENERIC_ALL", GENERIC_ALL, true, true},
        {"MAXIMUM_ALLOWED", MAXIMUM_ALLOWED, true, true},
        {"all", EVENT_ALL_ACCESS, true, true},
    };
    for (const Case& c : cases) {
        NamedHandles opened;
        HANDLE e = opened.Keep(OpenEventW(c.access, FALSE, u"Global\\J82Rights"));
        HANDLE s = opened.Keep(OpenSemaphoreW(c.access, FALSE, u"Global\\J82RightsSem"));
        ASSERT_NE(e, nullptr) << c.what;
        ASSERT_NE(s, nullptr) << c.what;
        SetLastError(0);
        EXPECT_EQ(SetEvent(e) != FALSE, c.canChange) << c.what;
        if (!c.canChange) {
            EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << c.what;
        }
        EXPECT_EQ(ResetEvent(e) != FALSE, c.canChange) << c.what;
        SetLastError(0);
        EXPECT_EQ(ReleaseSemaphore(s, 1, nullptr) != FALSE, c.canChange) << c.what;
        if (!c.canChange) {
            EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << c.what;
        }
        SetLastError(0);
        const DWORD waited = WaitForSingleObject(s, 0);
        // The outcome depends on the release just tried. With both rights the count went from 0 to
        // 1 and the wait takes it; with the wait right alone the count stayed 0, so the wait times
        // out; without the wait right the call itself fails.
        EXPECT_EQ(waited, c.canWait ? (c.canChange ? WAIT_OBJECT_0 : WAIT_TIMEOUT) : WAIT_FAILED) << c.what;
        if (!c.canWait) {
            EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << c.what;
        }
        // A row that can release but not wait leaves the count at 1. If it stayed there, the later
        // GENERIC_EXECUTE row would take it and see WAIT_OBJECT_0 where WAIT_TIMEOUT is expected.
        // The full-rights handle takes it instead.
        if (c.canChange && !c.canWait) WaitForSingleObject(semaphore, 0);  // give the count back
    }
}

TEST(NamedObjects, AnObjectThatGrantsLessRefusesTheCreateAndOpensWithTheRightsItGrants)
{
    NamedHandles h;
    // An auto-reset event that starts set: the first successful wait below consumes the signal,
    // and a later wait succeeds only after another SetEvent.
    ASSERT_NE(h.Keep(CreateEventW(nullptr, FALSE, TRUE, u"Global\\J82Guarded")), nullptr);
    EXPECT_FALSE(platform::LimitNamedObjectAccess(u"J82NoSuchObject", SYNCHRONIZE));
    ASSERT_TRUE(platform::LimitNamedObjectAccess(u"Global\\J82Guarded", SYNCHRONIZE | EVENT_MODIFY_STATE));

    // A create that meets an existing object asks for full rights, more than the limit leaves, so
    // it is refused instead of returning a handle with ERROR_ALREADY_EXISTS.
    EXPECT_EQ(CreateEventW(nullptr, FALSE, TRUE, u"Global\\J82Guarded"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"Global\\J82Guarded"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // Opened with synchronise access only, the event can be taken but not
    // given back; with modify-state access as well, both work.
    HANDLE waitOnly = h.Keep(OpenEventW(SYNCHRONIZE, FALSE, u"Global\\J82Guarded"));
    ASSERT_NE(waitOnly, nullptr);
    EXPECT_EQ(WaitForSingleObject(waitOnly, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(SetEvent(waitOnly));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    HANDLE both = h.Keep(OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, u"Global\\J82Guarded"));
    ASSERT_NE(both, nullptr);
    EXPECT_TRUE(SetEvent(both));
    // The signal was set through the other handle, which shows that both refer to one event state.
    EXPECT_EQ(WaitForSingleObject(waitOnly, 0), WAIT_OBJECT_0);
    HANDLE most = h.Keep(OpenEventW(MAXIMUM_ALLOWED, FALSE, u"Global\\J82Guarded"));
    ASSERT_NE(most, nullptr);
    // MAXIMUM_ALLOWED settles for what the limit leaves, where EVENT_ALL_ACCESS failed above. The
    // modify right is part of it, so setting works.
    EXPECT_TRUE(SetEvent(most));
}

TEST(NamedObjects, SecurityAttributesWithANullAccessListAreAccepted)
{
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));
    EXPECT_EQ(descriptor.Control & SE_DACL_PRESENT, SE_DACL_PRESENT);
    EXPECT_EQ(descriptor.Dacl, nullptr);
    // A revision other than the supported one is refused. The same descriptor goes into the
    // attributes below, so the refused call must leave it usable.
    EXPECT_FALSE(InitializeSecurityDescriptor(&descriptor, 2));
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_REVISION);

    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, TRUE};
    NamedHandles h;
    EXPECT_NE(h.Keep(CreateEventW(&attributes, TRUE, FALSE, u"Global\\J82Open")), nullptr);
    EXPECT_NE(h.Keep(CreateSemaphoreW(&attributes, 1, 1, u"Global\\J82OpenSem")), nullptr);
    EXPECT_NE(h.Keep(CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, 16, u"J82OpenMap")),
              nullptr);
    EXPECT_NE(h.Keep(OpenEventW(SYNCHRONIZE, TRUE, u"Global\\J82Open")), nullptr);
}

// An access list of the creator's: later opens get what it grants the
// caller's token, the creator of the new object everything.
class AccessListed : public testing::Test {
protected:
    // Drops the replaced user even when a failed assertion ended the test early. Otherwise later
    // tests in this process would be judged as the wrong user.
    void TearDown() override { platform::SetTokenUserOverride(std::nullopt); }

    static std::vector<BYTE> Me() { return platform::CurrentUserSid(); }
    // Takes the current user's identifier and shifts its last part by 977, giving an account that
    // differs from Me() while sharing the parts before it.
    static std::vector<BYTE> Other()
    {
        DWORD parts[5];
        platform::CurrentUserSidParts(parts);
        parts[4] += 977;
        return platform::SidBytes(SECURITY_NT_AUTHORITY, std::vector<DWORD>(parts, parts + 5));
    }
    static std::vector<BYTE> Users()
    {
        return platform::SidBytes(SECURITY_NT_AUTHORITY, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS});
    }
    static std::vector<BYTE> Everyone()
    {
        return platform::SidBytes(SECURITY_WORLD_SID_AUTHORITY, {SECURITY_WORLD_RID});
    }
    // Flags default to 0, an entry that applies to the object itself. The identifier is taken by
    // value and moved into the entry, so callers can pass a temporary.
    static platform::AccessEntry Allow(std::vector<BYTE> sid, ACCESS_MASK mask, BYTE flags = 0)
    {
        return platform::AccessEntry{ACCESS_ALLOWED_ACE_TYPE, flags, mask, std::move(sid)};
    }
    static platform::AccessEntry Deny(std::vector<BYTE> sid, ACCESS_MASK mask)
    {
        return platform::AccessEntry{ACCESS_DENIED_ACE_TYPE, 0, mask, std::move(sid)};
    }
    // A mapping made with the list; the creator's handle.
    HANDLE MakeMapping(const char16_t* name, const std::vector<platform::AccessEntry>& entries)
    {
        // The descriptor stores only a pointer to the list, so the bytes must stay valid through
        // the create call. m_list holds them until the next MakeMapping replaces them.
        m_list = platform::BuildAcl(entries);
        SECURITY_DESCRIPTOR descriptor;
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(m_list.data()), FALSE);
        SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
        // Keeping the creator's handle until the fixture is destroyed holds the object and its
        // name alive for the opens that follow. A null result is passed through for the caller to
        // assert.
        return m_handles.Keep(CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, 4096, name));
    }
    // Whether an open for the access works; ERROR_ACCESS_DENIED when not.
    static bool Opens(const char16_t* name, DWORD access)
    {
        HANDLE h = OpenFileMappingW(access, FALSE, name);
        if (h == nullptr) {
            // Records a test failure for another error, so a missing name cannot pass for a
            // refusal by the list. The caller still gets false in either case.
            EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
            return false;
        }
        CloseHandle(h);
        return true;
    }

    NamedHandles m_handles;
    std::vector<BYTE> m_list;
};

TEST_F(AccessListed, AnOpenGetsWhatTheListGrantsTheCallersToken)
{
    constexpr DWORD kRead = FILE_MAP_READ;
    constexpr DWORD kWrite = FILE_MAP_WRITE;
    struct Case {
        const char* name;
        std::vector<platform::AccessEntry> entries;
        bool read;
        bool write;
    };
    // Entries are taken in order, and the first one that decides a right settles it. With the
    // denial first, writing is lost but the later grant still gives reading; with the grant first,
    // the denial comes too late. An inherit-only entry does not count for the object itself, and
    // an empty list grants nothing, unlike a null list.
    const Case cases[] = {
        {"the user with every right", {Allow(Me(), SECTION_ALL_ACCESS)}, true, true},
        {"another user only", {Allow(Other(), SECTION_ALL_ACCESS)}, false, false},
        {"the user reading", {Allow(Me(), SECTION_MAP_READ | SECTION_QUERY)}, true, false},
        {"a generic right mapped", {Allow(Me(), GENERIC_READ)}, true, false},
        {"a group of the token", {Allow(Users(), SECTION_ALL_ACCESS)}, true, true},
        {"a denial before a grant",
         {Deny(Me(), SECTION_MAP_WRITE), Allow(Everyone(), SECTION_ALL_ACCESS)},
         true,
         false},
        {"a grant before a denial", {Allow(Everyone(), SECTION_ALL_ACCESS), Deny(Me(), SECTION_MAP_WRITE)}, true, true},
        {"an inherit-only grant", {Allow(Me(), SECTION_ALL_ACCESS, INHERIT_ONLY_ACE)}, false, false},
        {"an empty list", {}, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each row its own letter, from "a" to "i" for the nine rows. The creators' handles
        // stay open until the test ends, so a repeated name would find the earlier object with the
        // earlier list.
        const std::u16string name = u"Global\\J82Listed" + std::u16string(1, static_cast<char16_t>(u'a' + n++));
        HANDLE creator = MakeMapping(name.c_str(), c.entries);
        ASSERT_NE(creator, nullptr);
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        // The creator of the new object is not held to the list.
        void* view = MapViewOfFile(creator, FILE_MAP_WRITE, 0, 0, 0);
        ASSERT_NE(view, nullptr);
        UnmapViewOfFile(view);

        EXPECT_EQ(Opens(name.c_str(), kRead), c.read);
        EXPECT_EQ(Opens(name.c_str(), kWrite), c.write);
        // A create that finds the object asks for every right.
        HANDLE again = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
        // Asking for every right needs both reading and writing here, so a list that grants
        // reading alone makes this create fail although the object exists.
        EXPECT_EQ(again != nullptr, c.read && c.write);
        if (again != nullptr) CloseHandle(again);
        // MAXIMUM_ALLOWED: what the list grants, and a view no more.
        HANDLE most = OpenFileMappingW(MAXIMUM_ALLOWED, FALSE, name.c_str());
        // Null is tolerated because some lists grant nothing. When the open does succeed, the
        // write view shows whether the handle got more than the list gives: for the user with
        // reading only, it must fail.
        if (most != nullptr) {
            void* written = MapViewOfFile(most, FILE_MAP_WRITE, 0, 0, 0);
            EXPECT_EQ(written != nullptr, c.write);
            if (written != nullptr) UnmapViewOfFile(written);
            CloseHandle(most);
        }
    }
}

TEST_F(AccessListed, TheListFollowsTheTokenAndTakesEveryForm)
{
    ASSERT_NE(MakeMapping(u"Global\\J82Mine", {Allow(Me(), SECTION_ALL_ACCESS)}), nullptr);
    // Changes only whom the process counts as; the object and its list stay the same. The refusal
    // and the later success therefore show that the token is consulted at each open.
    platform::SetTokenUserOverride(Other());
    EXPECT_FALSE(Opens(u"Global\\J82Mine", FILE_MAP_READ));
    platform::SetTokenUserOverride(std::nullopt);
    EXPECT_TRUE(Opens(u"Global\\J82Mine", FILE_MAP_READ));

    // Events and semaphores keep theirs too; a self-relative descriptor
    // carries its list as well.
    std::vector<BYTE> list = platform::BuildAcl({Allow(Other(), EVENT_ALL_ACCESS)});
    SECURITY_DESCRIPTOR absolute;
    InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&absolute, TRUE, reinterpret_cast<PACL>(list.data()), FALSE);
    DWORD length = 0;
    // A first call with no buffer only reports the needed length. Its failure is expected, so the
    // result is not checked; the second call fills the buffer and is asserted.
    MakeSelfRelativeSD(&absolute, nullptr, &length);
    std::vector<BYTE> selfRelative(length);
    ASSERT_TRUE(MakeSelfRelativeSD(&absolute, selfRelative.data(), &length));
    const std::pair<const char*, void*> forms[] = {{"absolute", &absolute}, {"self-relative", selfRelative.data()}};
    for (const auto& [form, descriptor] : forms) {
        SCOPED_TRACE(form);
        // The form is part of the name because the handles of the first round stay in m_handles.
        // Reusing a name would find the object made from the absolute descriptor and never test
        // the self-relative one.
        const std::u16string event = u"J82ListedEvent_" + platform::Widen(form);
        const std::u16string semaphore = u"J82ListedSemaphore_" + platform::Widen(form);
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
        ASSERT_NE(m_handles.Keep(CreateEventW(&attributes, TRUE, FALSE, event.c_str())), nullptr);
        ASSERT_NE(m_handles.Keep(CreateSemaphoreW(&attributes, 1, 1, semaphore.c_str())), nullptr);
        // The list grants rights to the other user alone, so even the user who just created the
        // event cannot open it again by name.
        EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, event.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        EXPECT_EQ(OpenSemaphoreW(SYNCHRONIZE, FALSE, semaphore.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        platform::SetTokenUserOverride(Other());
        HANDLE opened = OpenEventW(SYNCHRONIZE, FALSE, event.c_str());
        EXPECT_NE(opened, nullptr);
        if (opened != nullptr) CloseHandle(opened);
        platform::SetTokenUserOverride(std::nullopt);
    }

    // A list that is not one is refused, and nothing is made.
    BYTE broken[8] = {ACL_REVISION, 0, 8, 0, 1, 0, 0, 0};
    SECURITY_DESCRIPTOR bad;
    InitializeSecurityDescriptor(&bad, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&bad, TRUE, reinterpret_cast<PACL>(broken), FALSE);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &bad, FALSE};
    EXPECT_EQ(CreateEventW(&attributes, TRUE, FALSE, u"J82Broken"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ACL);
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"J82Broken"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// Named and unnamed semaphores follow one rule.
TEST(Semaphores, CountsStayWithinTheirMaximum)
{
    for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u"Global\\J82Counted"}) {
        const std::string what = name == nullptr ? "unnamed" : "named";
        struct Bad {
            LONG initial;
            LONG maximum;
        };
        // Covers a negative start, a start above the maximum, a zero maximum and a negative one.
        // In the named round these must leave no object behind, or the valid create below would
        // find it instead of making one at 1 of 3.
        for (const Bad& bad : {Bad{-1, 1}, Bad{2, 1}, Bad{0, 0}, Bad{0, -3}}) {
            SetLastError(0);
            EXPECT_EQ(CreateSemaphoreW(nullptr, bad.initial, bad.maximum, name), nullptr) << what;
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << what;
        }
        NamedHandles h;
        HANDLE s = h.Keep(CreateSemaphoreW(nullptr, 1, 3, name));
        ASSERT_NE(s, nullptr) << what;
        LONG previous = -1;
        // Raises the count from 1 to its maximum of 3; previous receives the count from before the
        // release.
        EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous)) << what;
        EXPECT_EQ(previous, 1) << what;
        previous = -1;
        // One more would make 4 of 3, so the release is refused as a whole: the count stays at 3
        // and previous keeps the -1 set just before.
        EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous)) << what;
        EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS) << what;
        EXPECT_EQ(previous, -1) << what;
        EXPECT_FALSE(ReleaseSemaphore(s, 0, nullptr)) << what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << what;
        // Three counts, taken one wait at a time, also with 0 ms.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0) << what << " " << i;
        // The fourth wait finds nothing left, which also proves that the refused releases added no
        // count.
        EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT) << what;
        // Three counts in one call are fine from 0, since only the sum is held against the
        // maximum.
        EXPECT_TRUE(ReleaseSemaphore(s, 3, &previous)) << what;
        EXPECT_EQ(previous, 0) << what;
        HANDLE event = h.Keep(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        // An event handle is valid but of the wrong kind, so the error is ERROR_INVALID_HANDLE and
        // not a denial of access. The SetEvent call below checks the reverse.
        EXPECT_FALSE(ReleaseSemaphore(event, 1, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(SetEvent(s));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

}  // namespace
