// Named objects in one process: names, kinds, rights, counts and lifetimes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

HANDLE Create(Kind kind, const char16_t* name)
{
    switch (kind) {
    case Kind::Event: return CreateEventW(nullptr, TRUE, FALSE, name);
    case Kind::Semaphore: return CreateSemaphoreW(nullptr, 1, 1, name);
    case Kind::Mapping: return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name);
    }
    return nullptr;
}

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
        NamedHandles h;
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
            EXPECT_EQ(Open(other, u"J82Clash"), nullptr) << NameOf(holder) << " / " << NameOf(other);
            EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << NameOf(holder) << " / " << NameOf(other);
        }
    }
}

TEST(NamedObjects, BadNamesFailWithTheWindowsErrors)
{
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
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(NamedObjects, AnObjectLivesUntilItsLastHandleCloses)
{
    for (Kind kind : kKinds) {
        HANDLE first = Create(kind, u"J82Lifetime");
        ASSERT_NE(first, nullptr);
        HANDLE second = Open(kind, u"J82Lifetime");
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(CloseHandle(first));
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
    HANDLE semaphore = h.Keep(CreateSemaphoreW(nullptr, 0, 2, u"Global\\J82RightsSem"));
    ASSERT_NE(event, nullptr);
    ASSERT_NE(semaphore, nullptr);
    struct Case {
        const char* what;
        DWORD access;
        bool canWait;
        bool canChange;
    };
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
        EXPECT_EQ(waited, c.canWait ? (c.canChange ? WAIT_OBJECT_0 : WAIT_TIMEOUT) : WAIT_FAILED) << c.what;
        if (!c.canWait) {
            EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << c.what;
        }
        if (c.canChange && !c.canWait) WaitForSingleObject(semaphore, 0);  // give the count back
    }
}

TEST(NamedObjects, AnObjectThatGrantsLessRefusesTheCreateAndOpensWithTheRightsItGrants)
{
    NamedHandles h;
    ASSERT_NE(h.Keep(CreateEventW(nullptr, FALSE, TRUE, u"Global\\J82Guarded")), nullptr);
    EXPECT_FALSE(platform::LimitNamedObjectAccess(u"J82NoSuchObject", SYNCHRONIZE));
    ASSERT_TRUE(platform::LimitNamedObjectAccess(u"Global\\J82Guarded", SYNCHRONIZE | EVENT_MODIFY_STATE));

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
    EXPECT_EQ(WaitForSingleObject(waitOnly, 0), WAIT_OBJECT_0);
    HANDLE most = h.Keep(OpenEventW(MAXIMUM_ALLOWED, FALSE, u"Global\\J82Guarded"));
    ASSERT_NE(most, nullptr);
    EXPECT_TRUE(SetEvent(most));
}

TEST(NamedObjects, SecurityAttributesWithANullAccessListAreAccepted)
{
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));
    EXPECT_EQ(descriptor.Control & SE_DACL_PRESENT, SE_DACL_PRESENT);
    EXPECT_EQ(descriptor.Dacl, nullptr);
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

// Named and unnamed semaphores follow one rule.
TEST(Semaphores, CountsStayWithinTheirMaximum)
{
    for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u"Global\\J82Counted"}) {
        const std::string what = name == nullptr ? "unnamed" : "named";
        struct Bad {
            LONG initial;
            LONG maximum;
        };
        for (const Bad& bad : {Bad{-1, 1}, Bad{2, 1}, Bad{0, 0}, Bad{0, -3}}) {
            SetLastError(0);
            EXPECT_EQ(CreateSemaphoreW(nullptr, bad.initial, bad.maximum, name), nullptr) << what;
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << what;
        }
        NamedHandles h;
        HANDLE s = h.Keep(CreateSemaphoreW(nullptr, 1, 3, name));
        ASSERT_NE(s, nullptr) << what;
        LONG previous = -1;
        EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous)) << what;
        EXPECT_EQ(previous, 1) << what;
        previous = -1;
        EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous)) << what;
        EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS) << what;
        EXPECT_EQ(previous, -1) << what;
        EXPECT_FALSE(ReleaseSemaphore(s, 0, nullptr)) << what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << what;
        // Three counts, taken one wait at a time, also with 0 ms.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0) << what << " " << i;
        EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT) << what;
        EXPECT_TRUE(ReleaseSemaphore(s, 3, &previous)) << what;
        EXPECT_EQ(previous, 0) << what;
        HANDLE event = h.Keep(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        EXPECT_FALSE(ReleaseSemaphore(event, 1, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(SetEvent(s));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

}  // namespace
