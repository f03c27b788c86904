#pragma once

// The names of imprint texts until the driver object hands the settings
// object the driver library's own source: the console user is "USER" (what
// the library answers when it finds no user name), the computer's name
// cannot be read (so "{Mach}" stays in the text), and texts go through the
// platform's ANSI code page. Stateless; one object serves every settings
// object of the process.
#include "driver/settings/imprinter_name_source.h"

ImprintNameSource& DefaultImprintNames();
