/*
 * Lets QSettings work on a registry key through a custom file format. OpenRegistrySettings makes a
 * small file whose folder path spells the key and opens a RegistrySettings on it. Qt then calls
 * ReadFromRegistry and WriteToRegistry with that file; both get the key back from its path with
 * KeyPathOf and SplitKey, and move values between the registry and Qt's map. Folder layout and
 * file suffix therefore have to agree between OpenRegistrySettings, KeyPathOf and RegistryFormat.
 */
#include "platform/qtwin/registry_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <atomic>
#include <string>
#include <vector>

#include "platform/base/system_root.h"
#include "platform/base/win_errors.h"
#include "platform/qtwin/qt_wide_text.h"
#include "platform/registry/registry.h"

namespace {

// QSettings formats are file based: each settings object has a stand-in
// file of its own in the system root, in a folder that names the key (a file
// of its own, so that Qt's cache of files never answers for the registry);
// the values are read from and written to the registry.
QString StandInFolder() { return QDir::cleanPath(QString::fromStdString(platform::SystemRoot()) + "/qt-settings"); }

// What a stand-in file holds: Qt reads only a file that is not empty.
constexpr char kStandInText[] = "values in the registry\n";

std::atomic<unsigned> g_nextFile{0};

using platform::qtwin::ToWide;

QString FromWide(const char16_t* text, size_t length) { return platform::qtwin::ToQString({text, length}); }

// Splits at the first backslash: HKEY_CURRENT_USER\Software\Demo gives that hive and
// Software\Demo. A path without a backslash names the hive itself, with an empty subKey. Only the
// two full hive names are known, in either case of letters; an empty path fails, which is how
// callers notice a file that names no key.
bool SplitKey(const QString& keyPath, HKEY& hive, QString& subKey)
{
    const int slash = keyPath.indexOf(QLatin1Char('\\'));
    const QString hiveName = slash < 0 ? keyPath : keyPath.left(slash);
    subKey = slash < 0 ? QString() : keyPath.mid(slash + 1);
    if (hiveName.compare(QLatin1String("HKEY_CURRENT_USER"), Qt::CaseInsensitive) == 0) {
        hive = HKEY_CURRENT_USER;
    } else if (hiveName.compare(QLatin1String("HKEY_LOCAL_MACHINE"), Qt::CaseInsensitive) == 0) {
        hive = HKEY_LOCAL_MACHINE;
    } else {
        return false;
    }
    return true;
}

// The key path a stand-in file names.
QString KeyPathOf(const QIODevice& device)
{
    // QFileDevice is the common base of QFile and QSaveFile, so the name is found whichever of
    // them Qt passes.
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    if (file == nullptr) return QString();
    const QFileInfo info(file->fileName());
    // The closing slash keeps a sibling folder whose name merely starts the same from matching.
    // Below the folder, HKEY_CURRENT_USER/Software/Demo/4120-1.regkey gives
    // HKEY_CURRENT_USER\Software\Demo.
    const QString folder = StandInFolder() + QLatin1Char('/');
    QString relative = QDir::cleanPath(info.absolutePath());
    if (!relative.startsWith(folder) || info.suffix() != QLatin1String("regkey")) return QString();
    relative = relative.mid(folder.size());
    return relative.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// Adds the key's values to the map, then calls itself for each subkey with a longer prefix. Width
// in the subkey View becomes View/Width, the way QSettings writes groups. Values of types not
// handled here are left out of the map.
void ReadKey(HKEY key, const QString& prefix, QSettings::SettingsMap& map)
{
    for (DWORD index = 0;; ++index) {
        WCHAR name[512];
        // Set anew on each pass, because the call replaces the buffer's capacity with the length
        // of the name it found.
        DWORD nameLength = 512;
        DWORD type = 0;
        std::vector<BYTE> data(64 * 1024);
        DWORD size = static_cast<DWORD>(data.size());
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
        const QString entry = prefix + FromWide(name, nameLength);
        if (type == REG_DWORD && size >= 4) {
            // The bytes are stored lowest first. The top byte is widened to DWORD before the
            // shift, as 0x80 or more shifted by 24 does not fit an int; FE FF FF FF reads back as
            // -2.
            map.insert(entry, static_cast<int>(data[0] | (data[1] << 8) | (data[2] << 16) |
                                               (static_cast<DWORD>(data[3]) << 24)));
        } else if (type == REG_QWORD && size >= 8) {
            qlonglong value = 0;
            for (int i = 7; i >= 0; --i) value = (value << 8) | data[i];
            map.insert(entry, value);
        } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
            // The size is in bytes and normally includes the terminator: "ab" takes 6 bytes, so 3
            // characters, of which the trailing null is dropped.
            size_t chars = size / 2;
            const auto* text = reinterpret_cast<const char16_t*>(data.data());
            while (chars > 0 && text[chars - 1] == 0) --chars;
            map.insert(entry, FromWide(text, chars));
        }
    }
    for (DWORD index = 0;; ++index) {
        WCHAR name[512];
        DWORD nameLength = 512;
        if (RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
        ReadKey(sub, prefix + FromWide(name, nameLength) + QLatin1Char('/'), map);
        RegCloseKey(sub);
    }
}

bool ReadFromRegistry(QIODevice& device, QSettings::SettingsMap& map)
{
    HKEY hive = nullptr;
    QString subKey;
    if (!SplitKey(KeyPathOf(device), hive, subKey)) return false;
    HKEY key = nullptr;
    // A key that can't be opened counts as an empty one; returning false would make QSettings
    // report a format error.
    if (RegOpenKeyExW(hive, ToWide(subKey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return true;  // nothing yet
    ReadKey(key, QString(), map);
    RegCloseKey(key);
    return true;
}

bool WriteValue(HKEY key, const QString& name, const QVariant& value)
{
    const std::u16string valueName = ToWide(name);
    bool isNumber = false;
    switch (static_cast<QMetaType::Type>(value.type())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool: isNumber = true; break;
    default: break;
    }
    if (isNumber) {
        const qulonglong number = value.toULongLong();
        // A negative Int widens to a 64-bit number, -1 to 0xFFFFFFFFFFFFFFFF, so the type test is
        // what keeps it a REG_DWORD that ReadKey turns back into -1. A LongLong of 5 also fits a
        // REG_DWORD, while 0x100000000 needs a REG_QWORD.
        if (number <= 0xFFFFFFFFull || value.type() == QVariant::Int) {
            const DWORD dword = static_cast<DWORD>(number);
            const BYTE bytes[4] = {static_cast<BYTE>(dword), static_cast<BYTE>(dword >> 8),
                                   static_cast<BYTE>(dword >> 16), static_cast<BYTE>(dword >> 24)};
            return RegSetValueExW(key, valueName.c_str(), 0, REG_DWORD, bytes, 4) == ERROR_SUCCESS;
        }
        BYTE bytes[8];
        // Lowest byte first, the order ReadKey puts together again: 0x100000000 is stored as 0, 0,
        // 0, 0, 1, 0, 0, 0.
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<BYTE>(number >> (8 * i));
        return RegSetValueExW(key, valueName.c_str(), 0, REG_QWORD, bytes, 8) == ERROR_SUCCESS;
    }
    const std::u16string text = ToWide(value.toString());
    // The length is in bytes and counts the terminator, so "ab" is written as 6.
    return RegSetValueExW(key, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * 2)) == ERROR_SUCCESS;
}

bool WriteToRegistry(QIODevice& device, const QSettings::SettingsMap& map)
{
    HKEY hive = nullptr;
    QString subKey;
    if (!SplitKey(KeyPathOf(device), hive, subKey)) return false;
    HKEY key = nullptr;
    if (RegCreateKeyExW(hive, ToWide(subKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    // Values are written, never deleted: the map may be older than what
    // another program has written since, and QSettings::remove does not
    // reach the registry.
    bool ok = true;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // The last slash parts the group from the value name: View/Main/Width is the value Width
        // in the subkey View\Main.
        const int slash = it.key().lastIndexOf(QLatin1Char('/'));
        if (slash < 0) {
            // WriteValue stands left of the && so that it still runs after an earlier failure; one
            // bad value doesn't keep the rest from being written.
            ok = WriteValue(key, it.key(), it.value()) && ok;
            continue;
        }
        HKEY group = nullptr;
        const std::u16string groupPath = ToWide(it.key().left(slash).replace(QLatin1Char('/'), QLatin1Char('\\')));
        if (RegCreateKeyExW(key, groupPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &group, nullptr) !=
            ERROR_SUCCESS) {
            ok = false;
            continue;
        }
        ok = WriteValue(group, it.key().mid(slash + 1), it.value()) && ok;
        RegCloseKey(group);
    }
    RegCloseKey(key);
    // Qt writes the file's content through this device, so the text has to be put back or the file
    // would end up empty.
    device.write(kStandInText);
    return ok;
}

QSettings::Format RegistryFormat()
{
    // Registered once for the process, since every registerFormat call uses up one of Qt's few
    // custom format slots. The extension must stay the suffix that KeyPathOf tests.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("regkey"), ReadFromRegistry, WriteToRegistry, Qt::CaseSensitive);
    return format;
}

}  // namespace

namespace platform::qtwin {

RegistrySettings::RegistrySettings(const QString& fileName) : QSettings(fileName, RegistryFormat()), m_file(fileName) {}

RegistrySettings::~RegistrySettings()
{
    // Pending changes are written while the file still exists. Left to the base class destructor,
    // they would be flushed after the removal and bring the file back.
    sync();
    QFile::remove(m_file);
    QFile::remove(m_file + QStringLiteral(".lock"));
}

std::unique_ptr<QSettings> OpenRegistrySettings(const QString& keyPath)
{
    HKEY hive = nullptr;
    QString subKey;
    // Tested before anything is created, so an unknown hive leaves no folder or file behind.
    if (!SplitKey(keyPath, hive, subKey)) return nullptr;
    const QString folder = StandInFolder() + QLatin1Char('/') + QString(keyPath).replace(QLatin1Char('\\'), '/');
    QDir().mkpath(folder);
    const QString fileName =
        folder + QStringLiteral("/%1-%2.regkey").arg(QCoreApplication::applicationPid()).arg(++g_nextFile);
    QFile file(fileName);
    // The text goes in before the settings object is made, because QSettings already reads its
    // file during construction.
    if (file.open(QIODevice::WriteOnly)) file.write(kStandInText);
    file.close();
    return std::make_unique<RegistrySettings>(fileName);
}

}  // namespace platform::qtwin
