#pragma once

// COM initialisation of threads. Each thread records its apartment: a
// single-threaded one or the process's multithreaded one. A thread that
// never initialised COM belongs to the multithreaded apartment implicitly
// while some thread of the process holds it, as on Windows; otherwise the
// COM calls that need an apartment answer CO_E_NOTINITIALIZED. The stand-in
// does not marshal calls between apartments: an object is called directly
// on the caller's thread.
#include "platform/base/export.h"
#include "platform/base/win_types.h"

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

extern "C" {
// S_OK the first time, S_FALSE again in the same apartment kind (each
// success needs its CoUninitialize), RPC_E_CHANGED_MODE for the other kind.
J82_PLATFORM_API HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
J82_PLATFORM_API HRESULT CoInitialize(LPVOID reserved);
// In-process servers stay loaded until CoFreeUnusedLibraries lets them go;
// ending an apartment unloads nothing, so a thread that ends never calls
// into the loader.
J82_PLATFORM_API void CoUninitialize();
}

namespace platform {

enum class Apartment { None, SingleThreaded, MultiThreaded, ImplicitMultiThreaded };

// The calling thread's apartment.
J82_PLATFORM_API Apartment CurrentApartment();

namespace com {
// True when the calling thread may make COM calls that need an apartment.
bool ThreadHasApartment();
}  // namespace com

}  // namespace platform
