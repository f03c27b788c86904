/*
 * Holds the logging state of one object: where its back end is, its level words, its category
 * names and the prefix for its dump files. The first GetLogObject call that finds a back end fills
 * all of this in under a lock; later calls see a flag and skip the lock. Level queries then read
 * the shared words directly, so a changed level takes effect at once. Entries are formatted here
 * and handed to the back end, while large content goes to a file of its own.
 */
#include "support/logging/log_client.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/base/mutex.h"
#include "support/utilities/format_utils.h"
#include "support/utilities/program_folders.h"

// Starts with the shared holder. The names stay empty until a back end is first found.
CLogClientState::CLogClientState(const WCHAR* featureLiteral)
    : m_holder(GetLogObjectHolder()), m_featureLiteral(featureLiteral)
{
}

CLogClientState::~CLogClientState() { m_holder.store(nullptr); }

void CLogClientState::SetHolder(CLogInterfacePtr* holder)
{
    platform::MutexLock guard(m_initLock);
    m_holder.store(holder);
    // Clearing the flag makes the next GetLogObject fetch the level words from the new back end;
    // the names are kept.
    m_initialised.store(false, std::memory_order_release);
}

CLogInterface* CLogClientState::GetLogObject()
{
    CLogInterfacePtr* holder = m_holder.load(std::memory_order_acquire);
    if (holder == nullptr) return nullptr;
    CLogInterface* backEnd = holder->Get();
    if (backEnd == nullptr) return nullptr;
    // Pairs with the release store at the end of Initialise: a thread that sees true also sees
    // everything written before it.
    if (!m_initialised.load(std::memory_order_acquire)) {
        platform::MutexLock guard(m_initLock);
        // Another thread may have finished while this one waited for the lock.
        if (!m_initialised.load(std::memory_order_relaxed)) Initialise(backEnd);
    }
    return backEnd;
}

void CLogClientState::Initialise(CLogInterface* backEnd)
{
    // The names never change once set, so readers may hold references.
    if (m_featureName.empty()) {
        // A literal of u"Abc" gives the categories "Abc" and "Abc.Data".
        m_featureName = m_featureLiteral;
        m_dataFeatureName = m_featureName + u".Data";
    }
    m_featureLevel.store(backEnd->GetLevel(m_featureName), std::memory_order_release);
    m_dataLevel.store(backEnd->GetLevel(m_dataFeatureName), std::memory_order_release);

    std::u16string folder;
    if (GetProgramDataPath(u"Lumexa", u"Diagnostics\\LOGDATA", folder, false, true)) {
        SYSTEMTIME utc{};
        GetSystemTime(&utc);
        WCHAR prefix[2048];
        if (FormatBuffer(prefix, 2048, u"%s%04d-%02d-%02d %02d.%02d.%02d", folder.c_str(), utc.wYear, utc.wMonth,
                         utc.wDay, utc.wHour, utc.wMinute, utc.wSecond) >= 0) {
            // Set before the flag, because WriteLargeFile tests the flag before it reads the
            // prefix. The time uses dots since Windows file names can't hold colons.
            m_filePrefix = prefix;
            m_folderOk.store(true);
        }
    }
    // Set even when no folder was found, so the folder isn't tried again until SetHolder clears
    // the flag.
    m_initialised.store(true, std::memory_order_release);
}

DWORD CLogClientState::FeatureFlag()
{
    if (LogLevelWord* word = m_featureLevel.load(std::memory_order_acquire))
        return word->load(std::memory_order_relaxed);
    CLogInterfacePtr* holder = m_holder.load(std::memory_order_acquire);
    if (holder != nullptr && holder->Get() != nullptr) {
        // Called for its side effect: it fetches the level word that the next line reads.
        GetLogObject();
        if (LogLevelWord* word = m_featureLevel.load(std::memory_order_acquire))
            return word->load(std::memory_order_relaxed);
    }
    return m_defaultLevel;
}

DWORD CLogClientState::DataFlag() const
{
    // Unlike FeatureFlag, this doesn't start the client, so it returns the default 0 until
    // something else has.
    if (LogLevelWord* word = m_dataLevel.load(std::memory_order_acquire)) return word->load(std::memory_order_relaxed);
    return m_defaultLevel;
}

void CLogClientState::SendV(LogEntryClass level, bool dataCategory, const WCHAR* format, va_list args,
                            const WCHAR* failureText) noexcept
{
    try {
        std::u16string text;
        if (!platform::FormatWideV(platform::FormatLocale::Current, format, args, text)) return;
        // Must come before the category is chosen, since the first call fills in the names.
        CLogInterface* backEnd = GetLogObject();
        if (backEnd == nullptr) return;
        backEnd->EmitEntry(level, GetCurrentProcessId(), GetCurrentThreadId(), backEnd->GetTimestamp(),
                           dataCategory ? m_dataFeatureName : m_featureName, std::move(text));
    } catch (...) {
        // Goes to the debugger because the log itself may be what failed.
        OutputDebugStringW(failureText);
    }
}

bool CLogClientState::WriteLargeFile(const WCHAR* name, const WCHAR* content, const WCHAR* extension,
                                     std::u16string& fileName) noexcept
{
    fileName.clear();
    if (name == nullptr || content == nullptr || extension == nullptr || !m_folderOk.load()) return false;
    // True with an empty name tells the caller to go on and log that the content was empty.
    if (content[0] == 0) return true;
    try {
        // Each call takes its own number, so simultaneous dumps get different names; 12 appears as
        // "0012".
        const int n = m_fileCounter.fetch_add(1);
        std::u16string prefix;
        {
            // Initialise can rewrite the prefix after SetHolder, so it's copied under the lock.
            platform::MutexLock guard(m_initLock);
            prefix = m_filePrefix;
        }
        WCHAR buffer[2048];
        if (FormatBuffer(buffer, 2048, u"%s-%04d-%s-%s.%s", prefix.c_str(), n, m_featureName.c_str(), name, extension) <
            0) {
            return true;
        }
        fileName = buffer;
        // A new file only: never through a link, never over another dump.
        const std::string host = platform::HostPathOf(fileName);
        const int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return true;
        std::string narrow = platform::Utf16ToUtf8(std::u16string_view(content, platform::WideLength(content)));
        std::string text;
        // Leaves room for one line break per 16 bytes: 1600 bytes reserve 1700. More breaks just
        // make the string grow.
        text.reserve(narrow.size() + narrow.size() / 16);
        for (char c : narrow) {
            if (c == '\n') text.push_back('\r');
            text.push_back(c);
        }
        size_t done = 0;
        // One write may take only part of the data, so the loop continues from the bytes done and
        // stops at an error.
        while (done < text.size()) {
            const ssize_t w = write(fd, text.data() + done, text.size() - done);
            if (w <= 0) break;
            done += static_cast<size_t>(w);
        }
        close(fd);
    } catch (...) {
        fileName.clear();
    }
    return true;
}
