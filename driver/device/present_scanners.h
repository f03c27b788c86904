#pragma once

// The device-interface paths of the present scanners of this model, in
// enumeration order.
#include <string>
#include <vector>

std::vector<std::u16string> ListPresentScanners();
