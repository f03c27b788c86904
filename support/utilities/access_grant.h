#pragma once

// Opening a file or folder to ordinary users.
#include <string>

#include "platform/windows.h"

// Adds to the path's access list an entry allowing BUILTIN\Users
// (S-1-5-32-545) all file access (0x1F01FF), without inheritance, and
// writes the list back as not protected. True when the write worked.
bool GrantUsersFullAccess(const std::u16string& path);
