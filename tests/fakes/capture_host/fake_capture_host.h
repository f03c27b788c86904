#pragma once

// A Qt capture host, faked: it loads the plug-in as a Qt plug-in, takes its
// plug-in object through the four module interfaces and records the
// object's change and help signals. The host makes the QApplication, as a
// Qt program does.
#include <QJsonObject>
#include <QObject>
#include <QPluginLoader>
#include <QString>
#include <memory>
#include <vector>

#include "ui/proppages/lum_module_interfaces.h"

namespace j82test {

class FakeCaptureHost : public QObject {
    Q_OBJECT
public:
    // The plug-in's host file path. The host ends before its application.
    explicit FakeCaptureHost(const QString& pluginPath);
    ~FakeCaptureHost() override;

    bool Loaded() const { return m_object != nullptr; }
    QString LoadError() const { return m_loader.errorString(); }
    QJsonObject MetaData() const { return m_loader.metaData(); }
    QObject* Object() const { return m_object; }
    ILumModuleBase* Base() const { return qobject_cast<ILumModuleBase*>(m_object); }
    ILumModuleScanner* Scanner() const { return qobject_cast<ILumModuleScanner*>(m_object); }
    ILumModuleDocPanel* DocPanel() const { return qobject_cast<ILumModuleDocPanel*>(m_object); }
    ILumModuleCfgPanel* CfgPanel() const { return qobject_cast<ILumModuleCfgPanel*>(m_object); }

    std::vector<QObject*> settingsChanges;
    std::vector<std::pair<QString, QString>> helpTopics;

private slots:
    void OnSettingsChanged(QObject* module);
    void OnHelpTopic(QString& topic, QString& subtopic);

private:
    QPluginLoader m_loader;
    QObject* m_object = nullptr;
};

}  // namespace j82test
