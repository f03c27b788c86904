#pragma once

// Internal: where modules and programs are, and how a Windows module or
// program name finds its file. A name "X.dll" is the file "X.so" (a file
// really named "X.dll" is taken too); a name without an extension is
// "X.so". A bare name is looked for, without regard to case, in the folder
// of the calling module, the application folder, then the entries of the
// stand-in's Path (Windows paths mapped into the system root, host paths as
// they are). A program name "X.exe" is also the file "X".
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"

namespace platform::files {

std::string MainProgramHostPath();
std::string ApplicationFolder();

// The file of a loaded module (its base address); empty when none.
std::string HostPathOfModule(HMODULE module);

// True when the name has no folder part.
bool IsBareName(std::u16string_view name);

std::vector<std::string> ModuleFileVariants(const std::string& fileName);
// Program names: "X.exe" is also "X", and "X" also "X.exe".
std::vector<std::string> ProgramFileVariants(const std::string& fileName);

// The first folder, in the search order above, that holds one of the
// variants; the host path of the file, empty when none.
std::string SearchFile(const std::vector<std::string>& variants, const void* callerAddress, bool currentFolderToo);

// A named module's file: a path (Windows or host) with the variants tried,
// or a bare name searched. Empty when it is not there.
std::string ResolveModuleFile(std::u16string_view name, const void* callerAddress);

}  // namespace platform::files
