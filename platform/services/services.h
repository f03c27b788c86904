#pragma once

// Services, tokens and privileges, security identifiers, access-control
// lists, security descriptors, terminal sessions, console control handlers
// and the event log.
#include "platform/security/access_control.h"
#include "platform/security/security_descriptor.h"
#include "platform/security/security_ids.h"
#include "platform/services/account_names.h"
#include "platform/services/console_control.h"
#include "platform/services/console_session.h"
#include "platform/services/event_log.h"
#include "platform/services/file_security.h"
#include "platform/services/service_manager.h"
#include "platform/services/tokens.h"
