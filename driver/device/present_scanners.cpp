#include "driver/device/present_scanners.h"

// No still-image devices can be enumerated yet: the list is empty.
std::vector<std::u16string> ListPresentScanners() { return {}; }
