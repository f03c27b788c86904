#pragma once

// The fake emitter libraries. The recording ones (J82FakeEmitterA.so and
// J82FakeEmitterB.so) export Emit, with this C prototype:
//
//     extern "C" void Emit(const WCHAR* company, LONG level, DWORD processId, DWORD threadId,
//                          const WCHAR* timestamp, const WCHAR* category, const WCHAR* message);
//
// and write every entry, marked with the emitter's name, into the journal
// (this header), which the tests read. J82FakeNoEmit.so has no Emit.
#include <string>
#include <vector>

#include "platform/windows.h"
#include "tests/fakes/fake_export.h"

extern "C" {
using FakeEmitFunction = void (*)(const WCHAR* company, LONG level, DWORD processId, DWORD threadId,
                                  const WCHAR* timestamp, const WCHAR* category, const WCHAR* message);
}

namespace fake_emitters {

struct EmittedEntry {
    std::u16string emitter;  // "A" or "B"
    std::u16string company;
    LONG level;
    DWORD processId;
    DWORD threadId;
    std::u16string timestamp;
    std::u16string category;
    std::u16string message;
    bool messageNull;
};

// File names of the libraries beside the test programs.
inline constexpr const char* kEmitterA = "J82FakeEmitterA.so";
inline constexpr const char* kEmitterB = "J82FakeEmitterB.so";
inline constexpr const char* kNoEmit = "J82FakeNoEmit.so";

J82_FAKE_API std::vector<EmittedEntry> Entries();
J82_FAKE_API void Clear();
// Copies of the emitter loaded now (each loaded file counts).
J82_FAKE_API LONG LoadedCount(const std::u16string& emitter);

// While held, every Emit call waits inside the emitter until released.
J82_FAKE_API void HoldEmits(bool hold);
// Waits (real time) until some Emit call is waiting inside; false on timeout.
J82_FAKE_API bool WaitForHeldEmit(DWORD realMs);

// Used by the emitter libraries.
J82_FAKE_API void Record(const EmittedEntry& entry);
J82_FAKE_API void NoteLoaded(const std::u16string& emitter, bool loaded);

}  // namespace fake_emitters
