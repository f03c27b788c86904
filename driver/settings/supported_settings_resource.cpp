/*
 * Holds the resource number in an atomic, so that one thread can set it while another reads it.
 */
#include "driver/settings/supported_settings_resource.h"

#include <atomic>

#include "driver/common/xml_resources.h"

namespace {

std::atomic<unsigned> g_supportedSettingsResource{IDR_XML_SUPPORTED_SETTINGS};

}  // namespace

void SetSupportedSettingsResource(unsigned id) { g_supportedSettingsResource.store(id); }

unsigned SupportedSettingsResource() { return g_supportedSettingsResource.load(); }
