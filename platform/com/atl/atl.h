#pragma once

// The small ATL-like layer over the COM stand-in.
#include "platform/com/atl/com_aggregation.h"
#include "platform/com/atl/com_bstr.h"
#include "platform/com/atl/com_class_factory.h"
#include "platform/com/atl/com_coclass.h"
#include "platform/com/atl/com_connection_points.h"
#include "platform/com/atl/com_module.h"
#include "platform/com/atl/com_object.h"
#include "platform/com/atl/com_ptr.h"
#include "platform/com/atl/com_variant.h"
#include "platform/com/atl/connection_helpers.h"
#include "platform/com/atl/disp_event.h"
#include "platform/com/atl/dispatch_impl.h"
#include "platform/com/com.h"
