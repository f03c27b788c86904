#pragma once

// The make and model that the driver writes into the Exif data of every JPEG
// image, taken from the device's friendly name (in the ANSI code page).
#include <string>

struct ExifIdentity {
    std::string make;
    std::string model;
};

// make: "Stravo" when the friendly name contains "Stravo", else "Lumexa";
// model: the friendly name up to (not including) its first " #", all of it
// when it has none.
ExifIdentity ExifIdentityOf(const std::string& friendlyName);
