/*
 * Collects the text of each DeviceID element in document order, and answers an empty list when the
 * document cannot be parsed or names no device.
 */
#include "tools/j82-scan/device_list.h"

#include "support/xml/msxml6_store_stl.h"

namespace j82scan {

std::vector<std::u16string> DevicePathsOf(const std::u16string& deviceList)
{
    std::vector<std::u16string> paths;
    MSXML6StoreSTL store;
    if (!store.ParseXML(deviceList.c_str()) || !store.SetContext(u"/DeviceList/DeviceID")) return paths;
    // SetContext already stands on the first match, so its text is read before moving on.
    do {
        std::u16string path;
        if (store.GetText(path) && !path.empty()) paths.push_back(path);
    } while (store.MoveToNextMatch());
    return paths;
}

}  // namespace j82scan
