#pragma once

// Qt's native settings on Windows live in the registry. On Linux Qt's native
// format is a file in the user's home, so a plug-in that reads or writes a
// Windows setting through QSettings takes this format instead: a QSettings
// whose store is the stand-in's registry. Integers are stored as REG_DWORD
// (REG_QWORD when they need more), everything else as REG_SZ text; groups
// are subkeys. Each object reads the key when it is made and writes what
// was set when it syncs or ends, so it is meant to live for one use; a
// removed value stays in the registry.
#include <QSettings>
#include <QString>
#include <memory>

namespace platform::qtwin {

// The settings object OpenRegistrySettings makes: it writes what was set
// when it ends and takes its stand-in file with it.
class RegistrySettings : public QSettings {
public:
    explicit RegistrySettings(const QString& fileName);
    ~RegistrySettings() override;

private:
    QString m_file;
};

// Settings of the key named as Qt names it on Windows: the hive
// ("HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE"), a backslash and the key's
// path. Null for another hive.
std::unique_ptr<QSettings> OpenRegistrySettings(const QString& keyPath);

}  // namespace platform::qtwin
