// The Qt plug-in entry points: the one plug-in object and its metadata.
#include <QPointer>

#include "ui/proppages/qh_scanner_qt_module.h"

namespace {

// Written out by hand rather than by moc, which writes the version of the Qt
// it runs with: the block says Qt 5.7, so any Qt 5 from 5.7 on loads the
// plug-in. After the marker: metadata format 0, Qt 5.7, no architecture
// requirements (a release build), then a CBOR map of the IID, the class
// name, empty metadata and debug false.
[[gnu::used, gnu::section(".qtmetadata")]] const unsigned char kPluginMetaData[] = {
    'Q', 'T', 'M', 'E', 'T', 'A', 'D', 'A', 'T', 'A', ' ', '!', 0, 5, 7, 0, 0xbf,
    // 2: "IID", a text of 31 bytes
    0x02, 0x78, 0x1f, 'S', 't', 'r', 'a', 'v', 'o', ' ', 'J', '8', '2', ' ', 'S', 'c', 'a', 'n', 'n', 'e', 'r', '_',
    'Q', 't', '5', 'I', 'n', 't', 'e', 'r', 'f', 'a', 'c', 'e',
    // 3: "className", a text of 17 bytes
    0x03, 0x71, 'Q', 'H', 'S', 'c', 'a', 'n', 'n', 'e', 'r', 'Q', 'T', 'M', 'o', 'd', 'u', 'l', 'e',
    // 4: "MetaData", an empty map; 6: "debug", false
    0x04, 0xa0, 0x06, 0xf4, 0xff};

QPointer<QHScannerQTModule>& PluginObject()
{
    static QPointer<QHScannerQTModule> object;
    return object;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) QObject* qt_plugin_instance()
{
    QPointer<QHScannerQTModule>& object = PluginObject();
    if (object.isNull()) object = new QHScannerQTModule();
    return object.data();
}

extern "C" __attribute__((visibility("default"))) const char* qt_plugin_query_metadata()
{
    return reinterpret_cast<const char*>(kPluginMetaData);
}
