#pragma once

// The maker's folders under the known Windows folders.
#include <string>

#include "platform/windows.h"

// The common application-data folder + "\" + company + "\" + sub-folder
// (one leading and one trailing backslash of it dropped) + "\". With create,
// the folder tree is made (and, with grant, opened to ordinary users).
bool GetProgramDataPath(const std::u16string& company, const std::u16string& subFolder, std::u16string& path,
                        bool create, bool grant);

// Creates every missing folder of a path that ends in a backslash.
bool CreateDirectoryTree(const std::u16string& folder, bool grant);
