#pragma once

// The number of the driver library's XML resource that Reset loads as the
// supported-settings document. Process-wide; the driver object's constructor
// sets it to IDR_XML_SUPPORTED_SETTINGS (110), which it also is before that.
void SetSupportedSettingsResource(unsigned id);
unsigned SupportedSettingsResource();
