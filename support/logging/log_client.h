#pragma once

// The fifteen logging methods that every logging class carries, with their
// per-object state. A class declares them with J82_LOG_CLIENT_METHODS and its
// own feature-name literal; a derived class that declares them again (with
// J82_LOG_CLIENT_OVERRIDES) logs under its own name with its own state.
//
// The methods never test a level word: every call site tests first, with the
// LOG_* macros below (feature level bit set and a back end present), and
// only then formats.
#include <atomic>
#include <cstdarg>
#include <string>

#include "platform/base/mutex.h"
#include "support/logging/log_interface.h"

class CLogClientState {
public:
    explicit CLogClientState(const WCHAR* featureLiteral);
    ~CLogClientState();

    void SetHolder(CLogInterfacePtr* holder);
    CLogInterface* GetLogObject();
    DWORD FeatureFlag();
    DWORD DataFlag() const;
    const std::u16string& FeatureName() const { return m_featureName; }
    const std::u16string& DataFeatureName() const { return m_dataFeatureName; }

    // Formats and sends one entry; never throws. The debugger text reports a
    // failure inside.
    void SendV(LogEntryClass level, bool dataCategory, const WCHAR* format, va_list args,
               const WCHAR* failureText) noexcept;

    // Writes a data file when content is not empty. False when nothing at all
    // is to be done (a null argument, or no data folder); fileName receives
    // the name of the file written (empty for empty content).
    bool WriteLargeFile(const WCHAR* name, const WCHAR* content, const WCHAR* extension,
                        std::u16string& fileName) noexcept;

    CLogClientState(const CLogClientState&) = delete;
    CLogClientState& operator=(const CLogClientState&) = delete;

private:
    void Initialise(CLogInterface* backEnd) J82_REQUIRES(m_initLock);

    std::atomic<CLogInterfacePtr*> m_holder;
    const DWORD m_defaultLevel = 0;
    std::atomic<LogLevelWord*> m_featureLevel{nullptr};
    std::atomic<LogLevelWord*> m_dataLevel{nullptr};
    const WCHAR* m_featureLiteral;
    std::u16string m_featureName;
    std::u16string m_dataFeatureName;
    std::atomic<int> m_fileCounter{0};
    std::u16string m_filePrefix J82_GUARDED_BY(m_initLock);
    std::atomic<bool> m_folderOk{false};
    std::atomic<bool> m_initialised{false};
    // Guards the file prefix and the one-time start of the back end (Initialise runs with it held); no other lock
    // is taken under it but the back end's own.
    platform::Mutex m_initLock;
};

#define J82_LOG_CLIENT_VARARG_METHOD(METHOD, LEVEL, DATA, VIRTUAL, OVERRIDE)                  \
    VIRTUAL void METHOD(const WCHAR* format, ...) OVERRIDE                                    \
    {                                                                                         \
        va_list ap_;                                                                          \
        va_start(ap_, format);                                                                \
        m_LogClient.SendV(LEVEL, DATA, format, ap_, u"Unhandled exception in " #METHOD "\n"); \
        va_end(ap_);                                                                          \
    }

#define J82_LOG_CLIENT_METHODS_WITH(FEATURE_LITERAL, VIRTUAL, OVERRIDE)                                      \
public:                                                                                                      \
    VIRTUAL void SetLogObject2(CLogInterfacePtr* holder) OVERRIDE { m_LogClient.SetHolder(holder); }         \
    J82_LOG_CLIENT_VARARG_METHOD(_LogFmtError, LOG_ERROR, false, VIRTUAL, OVERRIDE)                          \
    J82_LOG_CLIENT_VARARG_METHOD(_LogFmtWarn, LOG_WARNING, false, VIRTUAL, OVERRIDE)                         \
    J82_LOG_CLIENT_VARARG_METHOD(_LogFmtInfo, LOG_INFO, false, VIRTUAL, OVERRIDE)                            \
    J82_LOG_CLIENT_VARARG_METHOD(_LogDataFmtError, LOG_ERROR, true, VIRTUAL, OVERRIDE)                       \
    J82_LOG_CLIENT_VARARG_METHOD(_LogDataFmtWarn, LOG_WARNING, true, VIRTUAL, OVERRIDE)                      \
    J82_LOG_CLIENT_VARARG_METHOD(_LogDataFmtInfo, LOG_INFO, true, VIRTUAL, OVERRIDE)                         \
    VIRTUAL DWORD _getFeatureFlag() OVERRIDE { return m_LogClient.FeatureFlag(); }                           \
    VIRTUAL DWORD _getDataFlag() OVERRIDE { return m_LogClient.DataFlag(); }                                 \
    VIRTUAL CLogInterface* GetLogObject() OVERRIDE { return m_LogClient.GetLogObject(); }                    \
    VIRTUAL const std::u16string& GetFeatureName() OVERRIDE { return m_LogClient.FeatureName(); }            \
    VIRTUAL const std::u16string& GetDataFeatureName() OVERRIDE { return m_LogClient.DataFeatureName(); }    \
    VIRTUAL void _LogLargeFile(const WCHAR* name, const WCHAR* content, const WCHAR* extension,              \
                               LogEntryClass entryClass) OVERRIDE                                            \
    {                                                                                                        \
        std::u16string fileName_;                                                                            \
        if (!m_LogClient.WriteLargeFile(name, content, extension, fileName_)) return;                        \
        if (content[0] == 0 && (_getFeatureFlag() & LOG_INFO) != 0 && GetLogObject() != nullptr)             \
            _LogFmtInfo(u"<NULLSTRING>");                                                                    \
        if (entryClass == LOG_ERROR) _LogDataFmtError(u"LARGE FILE %s", fileName_.c_str());                  \
        else if (entryClass == LOG_WARNING) _LogDataFmtWarn(u"LARGE FILE %s", fileName_.c_str());            \
        else if (entryClass == LOG_INFO) _LogDataFmtInfo(u"LARGE FILE %s", fileName_.c_str());               \
    }                                                                                                        \
    VIRTUAL void _LogDataFile(const WCHAR* name, const WCHAR* content, LogEntryClass entryClass) OVERRIDE    \
    {                                                                                                        \
        _LogLargeFile(name, content, u"txt", entryClass);                                                    \
    }                                                                                                        \
    VIRTUAL void _LogDataFileXML(const WCHAR* name, const WCHAR* content, LogEntryClass entryClass) OVERRIDE \
    {                                                                                                        \
        _LogLargeFile(name, content, u"xml", entryClass);                                                    \
    }                                                                                                        \
                                                                                                             \
protected:                                                                                                   \
    CLogClientState m_LogClient{FEATURE_LITERAL};                                                            \
                                                                                                             \
public:

// A class of its own, and a derived class that declares them again (they
// override the base's, so they are marked so).
#define J82_LOG_CLIENT_METHODS(FEATURE_LITERAL) J82_LOG_CLIENT_METHODS_WITH(FEATURE_LITERAL, virtual, )
#define J82_LOG_CLIENT_OVERRIDES(FEATURE_LITERAL) J82_LOG_CLIENT_METHODS_WITH(FEATURE_LITERAL, , override)

// Call-site tests: format and send only when the level bit is set and a back
// end is present.
#define J82_LOG_ON(OBJ, LEVEL) ((((OBJ)->_getFeatureFlag()) & (LEVEL)) != 0 && (OBJ)->GetLogObject() != nullptr)
#define J82_DATA_LOG_ON(OBJ, LEVEL) ((((OBJ)->_getDataFlag()) & (LEVEL)) != 0 && (OBJ)->GetLogObject() != nullptr)

#define LOG_ERROR_OF(OBJ, ...)                                            \
    do {                                                                  \
        if (J82_LOG_ON(OBJ, LOG_ERROR)) (OBJ)->_LogFmtError(__VA_ARGS__); \
    } while (0)
#define LOG_WARN_OF(OBJ, ...)                                              \
    do {                                                                   \
        if (J82_LOG_ON(OBJ, LOG_WARNING)) (OBJ)->_LogFmtWarn(__VA_ARGS__); \
    } while (0)
#define LOG_INFO_OF(OBJ, ...)                                           \
    do {                                                                \
        if (J82_LOG_ON(OBJ, LOG_INFO)) (OBJ)->_LogFmtInfo(__VA_ARGS__); \
    } while (0)
#define LOG_DATA_ERROR_OF(OBJ, ...)                                                \
    do {                                                                           \
        if (J82_DATA_LOG_ON(OBJ, LOG_ERROR)) (OBJ)->_LogDataFmtError(__VA_ARGS__); \
    } while (0)
#define LOG_DATA_WARN_OF(OBJ, ...)                                                  \
    do {                                                                            \
        if (J82_DATA_LOG_ON(OBJ, LOG_WARNING)) (OBJ)->_LogDataFmtWarn(__VA_ARGS__); \
    } while (0)
#define LOG_DATA_INFO_OF(OBJ, ...)                                               \
    do {                                                                         \
        if (J82_DATA_LOG_ON(OBJ, LOG_INFO)) (OBJ)->_LogDataFmtInfo(__VA_ARGS__); \
    } while (0)

#define LOG_ERROR_MSG(...) LOG_ERROR_OF(this, __VA_ARGS__)
#define LOG_WARN_MSG(...) LOG_WARN_OF(this, __VA_ARGS__)
#define LOG_INFO_MSG(...) LOG_INFO_OF(this, __VA_ARGS__)
#define LOG_DATA_ERROR_MSG(...) LOG_DATA_ERROR_OF(this, __VA_ARGS__)
#define LOG_DATA_WARN_MSG(...) LOG_DATA_WARN_OF(this, __VA_ARGS__)
#define LOG_DATA_INFO_MSG(...) LOG_DATA_INFO_OF(this, __VA_ARGS__)
