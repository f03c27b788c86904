// A library that loads but has no "Emit".
#include "tests/fakes/emitters/fake_emitter.h"

namespace {

struct LoadNote {
    LoadNote() { fake_emitters::NoteLoaded(u"NoEmit", true); }
    ~LoadNote() { fake_emitters::NoteLoaded(u"NoEmit", false); }
};
const LoadNote g_loadNote;

}  // namespace

extern "C" J82_FAKE_API int EmitterVersion() { return 1; }
