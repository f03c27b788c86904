// A small module for the loader tests.
#include "platform/files/modules.h"

extern "C" {

__attribute__((visibility("default"))) int SampleModuleAnswer() { return 42; }

// Loads a module the way code inside this module would.
__attribute__((visibility("default"))) HMODULE SampleModuleLoad(LPCWSTR name) { return LoadLibraryW(name); }
}
