#pragma once

// Function tracing: a traced method writes an entry line, its input
// arguments, its output arguments and its result. The trace object exists
// only while tracing is on for the method's class; the holder on the stack
// writes the exit lines on every way out, exceptions included.
//
// Call-site pattern (the result variable and any traced local are declared
// BEFORE FUNC_TRACE, so they outlive the trace):
//
//     HRESULT hr = S_OK;
//     FUNC_TRACE(u"CClass::Method");
//     FUNC_TRACE_INPUT(SetReturnHRESULT, &hr, u"LONG lPID = 0x%08X", lPID);
//     FUNC_TRACE_OUTPUTS(u"*lpStatus = 0x%08X", lpStatus, FTP_DWORD);
//     ...
//     FUNC_TRACE_END();
//     return hr;
//
// When the holder ends the trace while an exception unwinds the method, the
// method's locals may already be gone: the exit line then reads none of the
// registered variables.
#include <cstdarg>
#include <map>
#include <new>
#include <string>

#include "support/logging/log_interface.h"

enum FuncTraceParamType : int {
    FTP_BOOL = 0,
    FTP_CHAR = 1,
    FTP_BYTE = 2,
    FTP_WORD = 3,
    FTP_INT = 4,
    FTP_SHORT = 5,
    FTP_DWORD = 6,
    FTP_FLOAT = 7,
    FTP_DOUBLE = 8,
    FTP_INT64 = 9,
    FTP_UINT64 = 10,
    FTP_WSTRING = 11,
    FTP_WSZ = 12,
};

class CFuncTrace {
public:
    CFuncTrace(const WCHAR* functionName, CLogInterface* log, const std::u16string* featureName,
               const LogLevelWord* featureLevel, const std::u16string* dataFeatureName, const LogLevelWord* dataLevel);
    virtual ~CFuncTrace();

    void TraceV(const WCHAR* format, va_list args);
    void Trace(const WCHAR* format, ...);

    // Each stores the result variable's address; a format traces the input
    // arguments at once.
    void SetReturnHRESULT(HRESULT* result, const WCHAR* format = nullptr, ...);
    void SetReturnBool(bool* result, const WCHAR* format = nullptr, ...);
    void SetReturnInt(int* result, const WCHAR* format = nullptr, ...);
    void SetReturnString(std::u16string* result, const WCHAR* format = nullptr, ...);
    void SetReturnPointer(void** result, const WCHAR* format = nullptr, ...);
    void SetReturnDWORD(DWORD* result, const WCHAR* format = nullptr, ...);

    // Triples (format, pointer, FuncTraceParamType) ended by a null format or
    // a null pointer, registered under indexes 0, 1, 2 ...
    void AddOutputParams(const WCHAR* format, const void* pointer, int type, ...);

    // The traced method's variables are gone: the exit lines read none.
    void ForgetCallerVariables();

    CFuncTrace(const CFuncTrace&) = delete;
    CFuncTrace& operator=(const CFuncTrace&) = delete;

private:
    struct OutputParam {
        const WCHAR* format;
        int type;
        const void* pointer;
    };

    void Send(LogEntryClass level, const std::u16string& category, const std::u16string& text) noexcept;
    std::u16string FormatParam(const OutputParam& param);
    void WriteOutputLine() noexcept;
    void WriteExitLine() noexcept;

    CLogInterface* m_log;
    const std::u16string* m_featureName;
    const std::u16string* m_dataFeatureName;
    const LogLevelWord* m_featureLevel;
    const WCHAR* m_functionName;
    const LogLevelWord* m_dataLevel;
    HRESULT* m_hrResult = nullptr;
    bool* m_boolResult = nullptr;
    int* m_intResult = nullptr;
    std::u16string* m_stringResult = nullptr;
    void** m_pointerResult = nullptr;
    DWORD* m_dwordResult = nullptr;
    WORD* m_wordResult = nullptr;
    float* m_floatResult = nullptr;
    std::map<int, OutputParam> m_outputs;
};

class CFuncTraceHolder {
public:
    CFuncTraceHolder();
    virtual ~CFuncTraceHolder();

    void Take(CFuncTrace* trace) { m_trace = trace; }
    CFuncTrace* Get() const { return m_trace; }
    // The normal way out: writes the exit lines now.
    void End();

    CFuncTraceHolder(const CFuncTraceHolder&) = delete;
    CFuncTraceHolder& operator=(const CFuncTraceHolder&) = delete;

private:
    CFuncTrace* m_trace = nullptr;
    int m_uncaughtAtStart;
};

// A trace for a method of a logging object when its feature or data level
// has the information bit and a back end is present; else null.
template <class T>
CFuncTrace* StartFuncTrace(T* self, CFuncTraceHolder& holder, const WCHAR* functionName)
{
    if ((self->_getFeatureFlag() & LOG_INFO) == 0 && (self->_getDataFlag() & LOG_INFO) == 0) return nullptr;
    CLogInterface* log = self->GetLogObject();
    if (log == nullptr) return nullptr;
    const std::u16string& feature = self->GetFeatureName();
    const std::u16string& data = self->GetDataFeatureName();
    holder.Take(new (std::nothrow) CFuncTrace(functionName, log, &feature, CLogInterface::LookupCategoryLevel(feature),
                                              &data, CLogInterface::LookupCategoryLevel(data)));
    return holder.Get();
}

#define FUNC_TRACE_OF(OBJ, NAME)       \
    CFuncTraceHolder funcTraceHolder_; \
    CFuncTrace* const funcTrace_ = StartFuncTrace((OBJ), funcTraceHolder_, (NAME))
#define FUNC_TRACE(NAME) FUNC_TRACE_OF(this, NAME)
#define FUNC_TRACE_INPUT_OF(OBJ, SETTER, ...)                                                 \
    do {                                                                                      \
        if (funcTrace_ != nullptr && J82_TRACE_DATA_ON(OBJ)) funcTrace_->SETTER(__VA_ARGS__); \
    } while (0)
#define FUNC_TRACE_INPUT(SETTER, ...) FUNC_TRACE_INPUT_OF(this, SETTER, __VA_ARGS__)
#define FUNC_TRACE_OUTPUTS(...)                                                       \
    do {                                                                              \
        if (funcTrace_ != nullptr) funcTrace_->AddOutputParams(__VA_ARGS__, nullptr); \
    } while (0)
#define FUNC_TRACE_END() funcTraceHolder_.End()
#define J82_TRACE_DATA_ON(OBJ) (((OBJ)->_getDataFlag() & LOG_INFO) != 0 && (OBJ)->GetLogObject() != nullptr)
