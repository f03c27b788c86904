// What the executable's file name selects, and which switch a command line
// names.
#include <gtest/gtest.h>

#include "hal/api/instance_selection.h"
#include "hal/service/j82hq/command_line_switches.h"

namespace {

// One row of the file-name table: a full path and the three parts the parser must give for it. An
// instance of -1 means that the name selects none, and an empty deviceKeyNumber means that it
// names no device key.
struct NameCase {
    const char16_t* path;
    int instance;
    const char16_t* deviceKeyNumber;
    const char16_t* baseName;
};

class InstanceNames : public testing::TestWithParam<NameCase> {};

TEST_P(InstanceNames, SelectByFileNameOnly)
{
    const NameCase& c = GetParam();
    const HalInstanceName name = ParseHalInstanceName(c.path);
    EXPECT_EQ(name.instance, c.instance);
    EXPECT_EQ(name.deviceKeyNumber, c.deviceKeyNumber);
    EXPECT_EQ(name.baseName, c.baseName);
}

// The rows fix the rule for the parts after the underscores. The instance comes from the second
// part and the key number from the first, so "J82HQ_3" yields neither. "01" is too short for a key
// number, yet the 3 after it still counts as the instance. "123456" is cut to "1234". The base
// name keeps every part and loses just the folder and ".exe".
INSTANTIATE_TEST_SUITE_P(Table, InstanceNames,
                         testing::Values(NameCase{u"C:\\Program Files\\Lumexa\\J82HQ_0001_3.exe", 3, u"0001",
                                                  u"J82HQ_0001_3"},
                                         NameCase{u"C:\\x\\J82HQ_0001_x.exe", -1, u"0001", u"J82HQ_0001_x"},
                                         NameCase{u"C:\\x\\J82HQ.exe", -1, u"", u"J82HQ"},
                                         NameCase{u"C:\\x\\J82HQ_3.exe", -1, u"", u"J82HQ_3"},
                                         NameCase{u"C:\\x\\J82HQ_01_3.exe", 3, u"", u"J82HQ_01_3"},
                                         NameCase{u"C:\\x\\J82HQ_123456_9.exe", 9, u"1234", u"J82HQ_123456_9"},
                                         // Folders never select: neither an instance nor a device key.
                                         NameCase{u"C:\\a_1\\J82HQ.exe", -1, u"", u"J82HQ"},
                                         NameCase{u"C:\\dev_0002_5\\J82HQ.exe", -1, u"", u"J82HQ"}));

TEST(InstanceNames, TheDeviceKeyOfANumber)
{
    // The number becomes the last component of the path. An empty number must give an empty path,
    // not the class key without a subkey.
    EXPECT_EQ(HalDeviceKeyPath(u"0001"),
              u"SYSTEM\\CurrentControlSet\\Control\\Class\\{6bdd1fc6-810f-11d0-bec7-08002be2092f}\\0001");
    EXPECT_EQ(HalDeviceKeyPath(u""), u"");
    EXPECT_EQ(std::u16string(HalInstanceRow(3).clsidText), u"{9482D2BC-0E08-4F00-BC5F-0AD57F168E18}");
    EXPECT_EQ(HalInstanceRow(9).appId.Data1, 0x6AE801A2u);
}

// One row of the switch table: a command line and the one switch that must be found in it.
struct SwitchCase {
    const char16_t* line;
    HalSwitch found;
};

class Switches : public testing::TestWithParam<SwitchCase> {};

TEST_P(Switches, FirstWordWinsServiceLast) { EXPECT_EQ(FindHalSwitch(GetParam().line), GetParam().found); }

// A switch needs a leading "-" or "/", its letter case does not matter, and a tab ends the word as
// a space does. So "-REGSERVER\t-x" is found, while the bare "RegServer" is not.
INSTANTIATE_TEST_SUITE_P(
    Table, Switches,
    testing::Values(SwitchCase{u"", HalSwitch::None}, SwitchCase{u"-Embedding", HalSwitch::None},
                    SwitchCase{u"-RegServer", HalSwitch::RegServer}, SwitchCase{u"/regserver", HalSwitch::RegServer},
                    SwitchCase{u"-REGSERVER\t-x", HalSwitch::RegServer},
                    SwitchCase{u"-UnregServer", HalSwitch::UnregServer},
                    SwitchCase{u"/RegServerPerUser", HalSwitch::RegServerPerUser},
                    SwitchCase{u"-unregserverperuser", HalSwitch::UnregServerPerUser},
                    // A longer word is another word.
                    SwitchCase{u"-RegServerX", HalSwitch::None}, SwitchCase{u"-Services", HalSwitch::None},
                    // In line order; "Service" only when none of the four is there.
                    SwitchCase{u"-UnregServer -RegServer", HalSwitch::UnregServer},
                    SwitchCase{u"-RegServer -UnregServer", HalSwitch::RegServer},
                    SwitchCase{u"-Service -RegServer", HalSwitch::RegServer},
                    SwitchCase{u"/service", HalSwitch::Service}, SwitchCase{u"RegServer", HalSwitch::None}));

}  // namespace
