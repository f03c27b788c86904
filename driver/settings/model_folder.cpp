/*
 * Wraps the folder lookup so that its failure comes back as an empty string.
 */
#include "driver/settings/model_folder.h"

#include "support/utilities/program_folders.h"

std::u16string ModelFolderOf(const std::u16string& modelName)
{
    std::u16string path;
    return GetProgramFilesX86Folder(modelName, path) ? path : std::u16string();
}
