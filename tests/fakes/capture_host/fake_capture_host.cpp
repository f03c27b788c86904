#include "tests/fakes/capture_host/fake_capture_host.h"

namespace j82test {

FakeCaptureHost::FakeCaptureHost(const QString& pluginPath) : m_loader(pluginPath)
{
    m_object = m_loader.instance();
    if (m_object == nullptr) return;
    connect(m_object, SIGNAL(moduleSettingsHaveChanged(QObject*)), this, SLOT(OnSettingsChanged(QObject*)));
    connect(m_object, SIGNAL(invokeGlobalHelpTopic(QString&, QString&)), this, SLOT(OnHelpTopic(QString&, QString&)));
}

FakeCaptureHost::~FakeCaptureHost()
{
    if (m_object != nullptr) disconnect(m_object, nullptr, this, nullptr);
    // As a Qt program ends: the plug-in (and its object) goes before the
    // application does.
    m_loader.unload();
}

void FakeCaptureHost::OnSettingsChanged(QObject* module) { settingsChanges.push_back(module); }

void FakeCaptureHost::OnHelpTopic(QString& topic, QString& subtopic) { helpTopics.emplace_back(topic, subtopic); }

}  // namespace j82test
