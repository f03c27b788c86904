#pragma once

// What the plug-in's tests share: Qt on its offscreen platform with its
// paths in the system root, the plug-in installed as a module of the
// system root, device keys, and a COM apartment with the fake HAL.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui_proppages/fake_hal.h"

namespace j82test {

// Qt draws offscreen, and its settings and data folders are the system
// root's local application-data folder (on Windows Qt's generic data
// location is that folder). Call before the first Qt object.
void UseOffscreenQt();

// The plug-in's Windows path (a link to the built J82UI.so in the system
// root's drive tree).
std::u16string InstallPlugin();
// The built plug-in's host path.
std::string BuiltPluginPath();

// A device key of the still-image class (the class key's subkey of the
// instance's name), with its string values; its path below HKLM.
std::u16string WriteDeviceKey(const std::u16string& instance,
                              const std::vector<std::pair<std::u16string, std::u16string>>& values);

// The HAL_CLSID of the pages' device key in the page tests.
inline constexpr const char16_t* kPageClsid = u"{3C6F3A55-2B4E-4F38-9C3A-1D2E3F405162}";

// The model folder's HWProps.ini (Windows path) of model J82.
std::u16string ModelIniPath();

class PluginTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    FakeHalJournal m_hal;
};

}  // namespace j82test
