/*
 * Turns the life of one trace object into log lines: building it sends the entry line, and
 * destroying it sends the output arguments and then the result. In between, the traced method only
 * registers addresses, so the values logged at the end are those the variables hold at that
 * moment. The holder on the stack owns the trace and decides, by counting exceptions in flight,
 * whether those addresses may still be read. Entry and exit lines go to the feature category,
 * argument lines to the data category.
 */
#include "support/logging/func_trace.h"

#include <cstring>
#include <exception>

#include "support/utilities/format_utils.h"

namespace {

// A null word counts as tracing off, so callers need no null test of their own.
bool HasInfoBit(const LogLevelWord* word) { return word != nullptr && (word->load() & LOG_INFO) != 0; }

// Copies the bytes instead of casting the pointer, so alignment doesn't matter. T fixes how many
// bytes are read, so the registered type must match the variable.
template <typename T>
T ReadValue(const void* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

// Keeps the name pointers without copying the strings, so they must outlive the trace. The result
// and output slots start empty.
CFuncTrace::CFuncTrace(const WCHAR* functionName, CLogInterface* log, const std::u16string* featureName,
                       const LogLevelWord* featureLevel, const std::u16string* dataFeatureName,
                       const LogLevelWord* dataLevel)
    : m_log(log),
      m_featureName(featureName),
      m_dataFeatureName(dataFeatureName),
      m_featureLevel(featureLevel),
      m_functionName(functionName),
      m_dataLevel(dataLevel)
{
    if (HasInfoBit(m_featureLevel)) Send(LOG_INFO, *m_featureName, std::u16string(m_functionName) + u" Entered.");
}

CFuncTrace::~CFuncTrace()
{
    // The output line comes first so that the exit line closes the trace. Both read the caller's
    // variables through stored addresses.
    WriteOutputLine();
    WriteExitLine();
}

void CFuncTrace::Send(LogEntryClass level, const std::u16string& category, const std::u16string& text) noexcept
{
    // Destructors and catch handlers call this, so a failing back end must not throw out of it;
    // the entry is dropped instead.
    try {
        if (m_log != nullptr) {
            m_log->EmitEntry(level, GetCurrentProcessId(), GetCurrentThreadId(), m_log->GetTimestamp(), category, text);
        }
    } catch (...) {
    }
}

void CFuncTrace::TraceV(const WCHAR* format, va_list args)
{
    // Input lines depend on the data level alone, whatever the feature level is.
    if (!HasInfoBit(m_dataLevel) || format == nullptr) return;
    try {
        std::u16string text;
        if (!platform::FormatWideV(platform::FormatLocale::Current, format, args, text)) return;
        Send(LOG_INFO, *m_dataFeatureName, std::u16string(m_functionName) + u": " + text);
    } catch (...) {
    }
}

void CFuncTrace::Trace(const WCHAR* format, ...)
{
    va_list ap;
    va_start(ap, format);
    TraceV(format, ap);
    va_end(ap);
}

// The address is stored before the format is tested, so a call without a format still gives the
// exit line its result.
#define J82_DEFINE_RESULT_SETTER(NAME, TYPE, SLOT)                \
    void CFuncTrace::NAME(TYPE* result, const WCHAR* format, ...) \
    {                                                             \
        SLOT = result;                                            \
        if (format == nullptr) return;                            \
        va_list ap;                                               \
        va_start(ap, format);                                     \
        TraceV(format, ap);                                       \
        va_end(ap);                                               \
    }

J82_DEFINE_RESULT_SETTER(SetReturnHRESULT, HRESULT, m_hrResult)
J82_DEFINE_RESULT_SETTER(SetReturnBool, bool, m_boolResult)
J82_DEFINE_RESULT_SETTER(SetReturnInt, int, m_intResult)
J82_DEFINE_RESULT_SETTER(SetReturnString, std::u16string, m_stringResult)
J82_DEFINE_RESULT_SETTER(SetReturnPointer, void*, m_pointerResult)
J82_DEFINE_RESULT_SETTER(SetReturnDWORD, DWORD, m_dwordResult)

#undef J82_DEFINE_RESULT_SETTER

void CFuncTrace::AddOutputParams(const WCHAR* format, const void* pointer, int type, ...)
{
    if (format == nullptr || pointer == nullptr) return;
    int index = 0;
    // Numbering starts at 0 on each call, so a second call replaces entries registered under the
    // same indexes.
    m_outputs[index++] = OutputParam{format, type, pointer};
    va_list ap;
    va_start(ap, type);
    // The type is read only after a non-null pointer, so the list may end after a format or a
    // pointer. A null pointer in the middle also drops the triples behind it.
    for (;;) {
        const WCHAR* f = va_arg(ap, const WCHAR*);
        if (f == nullptr) break;
        const void* p = va_arg(ap, const void*);
        if (p == nullptr) break;
        const int t = va_arg(ap, int);
        m_outputs[index++] = OutputParam{f, t, p};
    }
    va_end(ap);
}

// With all slots null and no outputs, the destructor skips the output line and the exit line ends
// in a plain full stop.
void CFuncTrace::ForgetCallerVariables()
{
    m_hrResult = nullptr;
    m_boolResult = nullptr;
    m_intResult = nullptr;
    m_stringResult = nullptr;
    m_pointerResult = nullptr;
    m_dwordResult = nullptr;
    m_wordResult = nullptr;
    m_floatResult = nullptr;
    m_outputs.clear();
}

std::u16string CFuncTrace::FormatParam(const OutputParam& param)
{
    const void* p = param.pointer;
    const WCHAR* f = param.format;
    switch (param.type) {
    // A Boolean is read as one byte, the same as FTP_BYTE. The signed case below differs: a byte
    // of 0xFF prints as 255 here but as -1 under FTP_CHAR.
    case FTP_BOOL:
    case FTP_BYTE: return m_log->FormatText(f, static_cast<unsigned>(ReadValue<std::uint8_t>(p)));
    case FTP_CHAR: return m_log->FormatText(f, static_cast<int>(ReadValue<std::int8_t>(p)));
    case FTP_WORD: return m_log->FormatText(f, static_cast<unsigned>(ReadValue<std::uint16_t>(p)));
    case FTP_SHORT: return m_log->FormatText(f, static_cast<int>(ReadValue<std::int16_t>(p)));
    case FTP_INT: return m_log->FormatText(f, ReadValue<std::int32_t>(p));
    case FTP_DWORD: return m_log->FormatText(f, ReadValue<std::uint32_t>(p));
    case FTP_FLOAT: return m_log->FormatText(f, static_cast<double>(ReadValue<float>(p)));
    case FTP_DOUBLE: return m_log->FormatText(f, ReadValue<double>(p));
    case FTP_INT64: return m_log->FormatText(f, ReadValue<std::int64_t>(p));
    case FTP_UINT64: return m_log->FormatText(f, ReadValue<std::uint64_t>(p));
    // FTP_WSTRING takes the address of a string object, while FTP_WSZ takes the address of a
    // pointer variable, hence the extra read.
    case FTP_WSTRING: return m_log->FormatText(f, static_cast<const std::u16string*>(p)->c_str());
    case FTP_WSZ: return m_log->FormatText(f, ReadValue<const WCHAR*>(p));
    default: return u"[Unknown Param Type]";
    }
}

void CFuncTrace::WriteOutputLine() noexcept
{
    if (!HasInfoBit(m_dataLevel) || m_outputs.empty()) return;
    // Declared outside the try so the handler can still send the part built before the failure.
    std::u16string text;
    try {
        text = std::u16string(m_functionName) + u": ";
        bool first = true;
        // The map iterates by index, so arguments appear in the order registered, for example "F:
        // a = 1, b = 2".
        for (const auto& entry : m_outputs) {
            if (!first) text += u", ";
            first = false;
            text += FormatParam(entry.second);
        }
        Send(LOG_INFO, *m_dataFeatureName, text);
    } catch (...) {
        // Appending can itself run out of memory; the fixed text is then sent under the feature
        // category.
        try {
            text += u" Exception Caught.";
            Send(LOG_ERROR, *m_dataFeatureName, text);
        } catch (...) {
            Send(LOG_ERROR, *m_featureName, u"Unhandled exception while trying to log output paramters");
        }
    }
}

void CFuncTrace::WriteExitLine() noexcept
{
    std::u16string text;
    try {
        text = std::u16string(m_functionName) + u" Exited";
        // The first registered slot in this order wins. An HRESULT of 0x80004005 gives "F Exited:
        // (0x80004005)".
        if (m_hrResult != nullptr) text += FormatString(u": (0x%08X)", static_cast<DWORD>(*m_hrResult));
        else if (m_boolResult != nullptr) text += FormatString(u": (%s)", *m_boolResult ? u"TRUE" : u"FALSE");
        else if (m_intResult != nullptr) text += FormatString(u": (%d)", *m_intResult);
        else if (m_stringResult != nullptr) text += FormatString(u": (%s)", m_stringResult->c_str());
        else if (m_pointerResult != nullptr)
            text += FormatString(u": (0x%8X)", static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(*m_pointerResult)));
        else if (m_dwordResult != nullptr) text += FormatString(u": (0x%8X)", *m_dwordResult);
        else if (m_wordResult != nullptr) text += FormatString(u": (0x%4X)", static_cast<unsigned>(*m_wordResult));
        else if (m_floatResult != nullptr) text += FormatString(u": (%f)", static_cast<double>(*m_floatResult));
        else text += u".";
    } catch (...) {
        Send(LOG_ERROR, *m_featureName, u"Unhandled exception while trying to log return code");
    }
    // Also reached after the handler above, so whatever text was built still goes out.
    Send(LOG_INFO, *m_featureName, text);
}

// The count is taken at the start because a traced method may itself run during unwinding, for
// instance from a destructor.
CFuncTraceHolder::CFuncTraceHolder() : m_uncaughtAtStart(std::uncaught_exceptions()) {}

CFuncTraceHolder::~CFuncTraceHolder()
{
    // Only a rise means this method is being unwound: a start at 1 and an end at 1 is a normal
    // exit, an end at 2 is not.
    if (m_trace != nullptr && std::uncaught_exceptions() > m_uncaughtAtStart) m_trace->ForgetCallerVariables();
    delete m_trace;
    m_trace = nullptr;
}

void CFuncTraceHolder::End()
{
    // Must run while the registered variables are alive. Clearing the pointer makes the holder's
    // destructor do nothing later, but the call site's own trace pointer isn't cleared, so no
    // trace macro may follow.
    delete m_trace;
    m_trace = nullptr;
}
