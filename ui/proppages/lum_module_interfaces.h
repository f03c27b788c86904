#pragma once

// The module interfaces of a Qt capture host, as the host declares them: the
// host loads the plug-in, asks it for its plug-in object and reaches the
// object through these four. Slot order is the host's.
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtPlugin>

#include "platform/com/dispatch.h"

// Which advanced panel a host asks for; the host's declaration names them.
enum AdvancedUIID : int {
    AdvancedUI_None = 0,
};

class ILumModuleBase {
public:
    virtual ~ILumModuleBase() = default;
    virtual void setGuid(QString& halClsid) = 0;
    virtual void setModule_Instance(IDispatch* hal) = 0;
    virtual int getModuleType() = 0;
    virtual QStringList getModuleNames() = 0;
    virtual const QString& getModuleName() = 0;
    virtual QPixmap* getImage(unsigned index) = 0;
    virtual bool isModuleEnabled() = 0;
    virtual void notifyChanged() = 0;
    virtual void moduleSettingsHaveChanged(QObject* module) = 0;
    virtual void invokeGlobalHelpTopic(QString& strTopic, QString& strSubtopic) = 0;
    virtual void setHostWidget(QWidget* host) = 0;
};

class ILumModuleScanner {
public:
    virtual ~ILumModuleScanner() = default;
    virtual const QString& getScannerDisplayName() = 0;
    virtual const QString& getStyleSheet() = 0;
    virtual const QString& getFontFileName() = 0;
    virtual QString passThroughText(QString text) = 0;
    virtual void acceptText(QString text) = 0;
    virtual QWidget* getAdvancedUI(AdvancedUIID id) = 0;
    virtual QWidget* getScannerPanelUI() = 0;
};

class ILumModuleDocPanel {
public:
    virtual ~ILumModuleDocPanel() = default;
    virtual QWidget* getDocPanelUI(unsigned index) = 0;
    virtual const QString& getDocPanelTabName(unsigned index) = 0;
};

class ILumModuleCfgPanel {
public:
    virtual ~ILumModuleCfgPanel() = default;
    virtual QWidget* getCfgPanelUI(unsigned index) = 0;
    virtual const QString& getCfgPanelTabName(unsigned index) = 0;
};

#define ILumModuleBase_iid "com.lumexa.QtPoC.ILumModule/1.2"
#define ILumModuleScanner_iid "com.lumexa.QtPoC.ILumModuleScanner/1.3"
#define ILumModuleDocPanel_iid "com.lumexa.QtPoC.ILumModuleDocPanel/1.1"
#define ILumModuleCfgPanel_iid "com.lumexa.QtPoC.ILumModuleCfgPanel/1.1"

Q_DECLARE_INTERFACE(ILumModuleBase, ILumModuleBase_iid)
Q_DECLARE_INTERFACE(ILumModuleScanner, ILumModuleScanner_iid)
Q_DECLARE_INTERFACE(ILumModuleDocPanel, ILumModuleDocPanel_iid)
Q_DECLARE_INTERFACE(ILumModuleCfgPanel, ILumModuleCfgPanel_iid)
