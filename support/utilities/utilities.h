#pragma once

// The support library's installation and process utilities.
#include "support/utilities/access_grant.h"
#include "support/utilities/coinstaller_log.h"
#include "support/utilities/driver_path.h"
#include "support/utilities/file_version.h"
#include "support/utilities/format_utils.h"
#include "support/utilities/message_pump.h"
#include "support/utilities/module_info.h"
#include "support/utilities/process_utils.h"
#include "support/utilities/program_folders.h"
#include "support/utilities/service_utils.h"
#include "support/utilities/string_utils.h"
