#pragma once

// The model's folder: the maker's folder "Lumexa" under the 32-bit program
// files folder (the plain program files folder on 32-bit Windows), then the
// model name, ending in a backslash, e.g.
// C:\Program Files (x86)\Lumexa\J82\. Empty when the known folder cannot be
// had.
#include <string>

std::u16string ModelFolderOf(const std::u16string& modelName);
