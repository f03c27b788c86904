/*
 * Checks the Win32 calls that read and write .ini files, all on the one file kFile names. Tests
 * put exact bytes into it through the host path, read values through the Win32 calls, and compare
 * the bytes again after writes. This shows both how lines are parsed and that a write leaves the
 * other lines and the encoding as they were.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/windows.h"

namespace {

const WCHAR* kFile = u"C:\\Program Files (x86)\\Lumexa\\J82\\HWProps.ini";

std::filesystem::path HostFile() { return platform::HostPathOf(kFile); }

// Makes the folder if needed and replaces the whole file, so nothing of earlier contents remains.
void WriteBytes(const std::string& bytes)
{
    std::filesystem::create_directories(HostFile().parent_path());
    std::ofstream(HostFile(), std::ios::binary) << bytes;
}

std::string ReadBytes()
{
    std::ifstream in(HostFile(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Builds a little-endian UTF-16 file: the mark FF FE, then the low byte of each unit before the
// high one, so that U+00E9 becomes E9 00.
std::string Utf16File(const std::u16string& text)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// The size must not exceed the 64 of the local buffer; a smaller one tests truncation.
std::u16string ReadString(const WCHAR* section, const WCHAR* key, const WCHAR* def = u"dflt", DWORD size = 64)
{
    WCHAR buf[64] = {};
    const DWORD n = GetPrivateProfileStringW(section, key, def, buf, size, kFile);
    return std::u16string(buf, n);
}

TEST(PrivateProfile, AnsiAndUtf16FilesReadAlikeWithNamesIgnoringCase)
{
    // The byte E9 is the same letter as U+00E9 in the wide text. The blanks and quotes around the
    // value are not part of what is read.
    const char* ansi =
        "; comment\r\n[TWAIN]\r\nHWIP_ACD=0\r\nName = \"caf\xE9\" \r\n[HAL]\r\nUpdateCountersInRegistry=1\r\n";
    const std::u16string wide =
        u"; comment\r\n[TWAIN]\r\nHWIP_ACD=0\r\nName = \"caf\u00e9\" \r\n[HAL]\r\nUpdateCountersInRegistry=1\r\n";
    for (const std::string& bytes : {std::string(ansi), Utf16File(wide)}) {
        WriteBytes(bytes);
        EXPECT_EQ(GetPrivateProfileIntW(u"twain", u"hwip_acd", 1, kFile), 0u);
        EXPECT_EQ(GetPrivateProfileIntW(u"TWAIN", u"HWIP_BDR", 1, kFile), 1u);
        EXPECT_EQ(GetPrivateProfileIntW(u"hal", u"UPDATECOUNTERSINREGISTRY", 0, kFile), 1u);
        EXPECT_EQ(ReadString(u"TWAIN", u"Name"), u"caf\u00e9");
        EXPECT_EQ(ReadString(u"TWAIN", u"Missing"), u"dflt");
    }
    // Without a file each read gives its default, and a default string loses its trailing blanks.
    std::filesystem::remove(HostFile());
    EXPECT_EQ(GetPrivateProfileIntW(u"HAL", u"UpdateCountersInRegistry", 7, kFile), 7u);
    EXPECT_EQ(ReadString(u"HAL", u"x", u"gone  "), u"gone");
}

TEST(PrivateProfile, IntegersParseAsWindowsDoes)
{
    // A number ends at the first character that doesn't fit, so 12abc is 12 and abc is 0. The
    // negative value wraps to unsigned. An empty value counts as missing and gives the default 99.
    WriteBytes("[S]\na=42\nb= 0x1F\nc=-3\nd=12abc\ne=abc\nf=\ng=+7\n");
    struct Row {
        const WCHAR* key;
        UINT value;
    } rows[] = {{u"a", 42}, {u"b", 31}, {u"c", static_cast<UINT>(-3)}, {u"d", 12}, {u"e", 0}, {u"f", 99}, {u"g", 7}};
    for (const auto& r : rows)
        EXPECT_EQ(GetPrivateProfileIntW(u"S", r.key, 99, kFile), r.value) << platform::Narrow(r.key);
}

TEST(PrivateProfile, ListsAndTruncation)
{
    WriteBytes("[One]\na=1\nb=2\n[Two]\n");
    WCHAR buf[32];
    // A null section lists the section names, each with its own zero: 4 + 4 = 8 characters. One
    // more zero, not counted, ends the list.
    DWORD n = GetPrivateProfileStringW(nullptr, nullptr, u"", buf, 32, kFile);
    EXPECT_EQ(std::u16string(buf, n), std::u16string(u"One\0Two\0", 8));
    EXPECT_EQ(buf[n], 0);
    // A null key lists the section's keys in the same form.
    n = GetPrivateProfileStringW(u"one", nullptr, u"", buf, 32, kFile);
    EXPECT_EQ(std::u16string(buf, n), std::u16string(u"a\0b\0", 4));
    WriteBytes("[S]\nlong=abcdefgh\n");
    // Room for 5 means four characters and the zero.
    EXPECT_EQ(ReadString(u"S", u"long", u"", 5), u"abcd");
}

TEST(PrivateProfile, WritesKeepTheEncodingAndRefuseLineBreaks)
{
    std::filesystem::create_directories(HostFile().parent_path());
    // Needs the file not to exist yet, since the bytes compared next are those of a new file.
    EXPECT_TRUE(WritePrivateProfileStringW(u"TWAIN", u"MaintenanceWarning", u"1", kFile));
    EXPECT_EQ(ReadBytes(), "[TWAIN]\r\nMaintenanceWarning=1\r\n");
    // Replaces the line in place and takes over the new spelling of the key, while the section
    // header keeps its own.
    EXPECT_TRUE(WritePrivateProfileStringW(u"twain", u"maintenancewarning", u"0", kFile));
    EXPECT_TRUE(WritePrivateProfileStringW(u"TWAIN", u"DriversProfile", u"_", kFile));
    EXPECT_TRUE(WritePrivateProfileStringW(u"Counters", u"MaxRollerCount", u"200000", kFile));
    EXPECT_EQ(ReadBytes(),
              "[TWAIN]\r\nmaintenancewarning=0\r\nDriversProfile=_\r\n[Counters]\r\nMaxRollerCount=200000\r\n");

    // Written as it is, this value would end its line and start a [HAL] section of its own; the
    // read below shows that none appeared.
    EXPECT_FALSE(
        WritePrivateProfileStringW(u"TWAIN", u"DriversProfile", u"x\r\n[HAL]\r\nUpdateCountersInRegistry=1", kFile));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetPrivateProfileIntW(u"HAL", u"UpdateCountersInRegistry", 0, kFile), 0u);

    // A null value removes the key's line; a null key removes the section with its header.
    EXPECT_TRUE(WritePrivateProfileStringW(u"TWAIN", u"DriversProfile", nullptr, kFile));
    EXPECT_TRUE(WritePrivateProfileStringW(u"Counters", nullptr, nullptr, kFile));
    EXPECT_EQ(ReadBytes(), "[TWAIN]\r\nmaintenancewarning=0\r\n");

    // The file's mark decides the encoding, so the added line must be UTF-16 too.
    WriteBytes(Utf16File(u"[TWAIN]\r\n"));
    EXPECT_TRUE(WritePrivateProfileStringW(u"TWAIN", u"EMULATE_WIA_1_0", u"1", kFile));
    EXPECT_EQ(ReadBytes(), Utf16File(u"[TWAIN]\r\nEMULATE_WIA_1_0=1\r\n"));
}

}  // namespace
