// A recording emitter: every entry goes to the journal under this library's
// name; loading and unloading are noted there too.
#include "tests/fakes/emitters/fake_emitter.h"

namespace {

std::u16string TextOf(const WCHAR* text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

struct LoadNote {
    LoadNote() { fake_emitters::NoteLoaded(J82_FAKE_EMITTER_NAME, true); }
    ~LoadNote() { fake_emitters::NoteLoaded(J82_FAKE_EMITTER_NAME, false); }
};
const LoadNote g_loadNote;

}  // namespace

extern "C" J82_FAKE_API void Emit(const WCHAR* company, LONG level, DWORD processId, DWORD threadId,
                                  const WCHAR* timestamp, const WCHAR* category, const WCHAR* message)
{
    fake_emitters::Record(fake_emitters::EmittedEntry{J82_FAKE_EMITTER_NAME, TextOf(company), level, processId,
                                                      threadId, TextOf(timestamp), TextOf(category), TextOf(message),
                                                      message == nullptr});
}
