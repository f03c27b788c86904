#pragma once

// Files, the environment, modules, versions and processes of the stand-in.
#include "platform/files/command_line.h"
#include "platform/files/environment.h"
#include "platform/files/file_api.h"
#include "platform/files/file_system.h"
#include "platform/files/find_files.h"
#include "platform/files/known_folders.h"
#include "platform/files/modules.h"
#include "platform/files/processes.h"
#include "platform/files/version_info.h"
#include "platform/files/windows_path.h"
