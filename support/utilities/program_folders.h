#pragma once

// The maker's folders under the known Windows folders, and folder trees
// opened to ordinary users.
#include <string>

#include "platform/windows.h"

// The common application-data folder + "\" + company + "\" + sub-folder
// (one leading and one trailing backslash of it dropped) + "\". With create,
// the folder tree is made (and, with grant, what is made is opened to
// ordinary users). False, with the failure in the last error, when the known
// folder cannot be had.
bool GetProgramDataPath(const std::u16string& company, const std::u16string& subFolder, std::u16string& path,
                        bool create, bool grant);

// Known folder + "Lumexa\" (+ sub + "\" for the program files folders);
// false when the known folder cannot be had.
bool GetCommonFilesFolder(std::u16string& path);
// The common files (x86) folder, else the common files folder.
bool GetCommonFilesX86Folder(std::u16string& path);
bool GetProgramFilesFolder(const std::u16string& sub, std::u16string& path);
// The program files (x86) folder on 64-bit Windows, else as
// GetProgramFilesFolder.
bool GetProgramFilesX86Folder(const std::u16string& sub, std::u16string& path);

// Makes every missing folder of the folder part of path (the text up to its
// last backslash; a file name after it is ignored); with grant each folder
// made is opened to ordinary users. True when the whole folder exists
// afterwards.
bool CreateDirectoryTree(const std::u16string& path, bool grant);
