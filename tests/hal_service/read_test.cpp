// raw_Read over the fake driver and the raster-buffer doubles.
#include "tests/hal_service/hal_fixture.h"
