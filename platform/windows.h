#pragma once

// The base of the platform stand-in: what every module of the system takes
// from Windows' core headers.
#include "platform/base/access_rights.h"
#include "platform/base/bstr.h"
#include "platform/base/clock.h"
#include "platform/base/critical_section.h"
#include "platform/base/debug_output.h"
#include "platform/base/failure_injection.h"
#include "platform/base/last_error.h"
#include "platform/base/local_memory.h"
#include "platform/base/process_info.h"
#include "platform/base/resources.h"
#include "platform/base/security_attributes.h"
#include "platform/base/system_info.h"
#include "platform/base/system_root.h"
#include "platform/base/system_time.h"
#include "platform/base/wide_format.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/base/win_types.h"
#include "platform/files/known_folders.h"
#include "platform/files/windows_path.h"
