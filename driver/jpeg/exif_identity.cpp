/*
 * Derives both strings by case-sensitive searches; a missing " #" yields npos, which keeps the
 * whole name.
 */
#include "driver/jpeg/exif_identity.h"

ExifIdentity ExifIdentityOf(const std::string& friendlyName)
{
    ExifIdentity identity;
    identity.make = friendlyName.find("Stravo") != std::string::npos ? "Stravo" : "Lumexa";
    identity.model = friendlyName.substr(0, friendlyName.find(" #"));
    return identity;
}
