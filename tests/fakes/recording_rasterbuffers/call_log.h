#pragma once

// The record of every call made on the recording raster-buffer components,
// one line each, in the order they were made:
//   VBuffer#1.Open("Raster") = 0x00000000
//   RasterBlocks#1.MapBlockPart(0, 4096) = 0x00000000 -> part#1
//   RasterBlocks#1.ReleaseBlockPart(part#1) = 0x00000000
//   RasterBlocks#1.Descriptor.SetBoundary(3) = 0x00000000
// Objects are numbered per class in the order they were made
// ("create VBuffer#2" is recorded when a class object makes one); the
// block descriptor a RasterBlocks answers is "<its name>.Descriptor".
// Arguments that are components of the log are named by their names. A
// scripted call ("Class.Method", such as "RasterBlocks.FirstBlock") is
// recorded and answers the scripted result without reaching the component.
// Thread safe.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/mutex.h"
#include "platform/base/win_types.h"

namespace recording_rasterbuffers {

class CallLog {
public:
    void Add(const std::string& call);
    std::vector<std::string> Calls() const;
    // The calls that start with prefix (for example "RasterBlocks#1.").
    std::vector<std::string> CallsOf(const std::string& prefix) const;
    void Clear();

    void Script(const std::string& classAndMethod, HRESULT result);
    void ClearScripts();
    std::optional<HRESULT> Scripted(const std::string& classAndMethod) const;

    // "Kind#n" with the next number of that kind.
    std::string NewName(const std::string& kind);

    // The names of block parts handed out, by their pointer.
    std::string NamePart(const void* pointer);
    std::string PartName(const void* pointer) const;

private:
    // Guards the calls recorded, the scripted answers, the counts and the parts; held only to record or read them.
    mutable platform::Mutex m_lock;
    std::vector<std::string> m_calls J82_GUARDED_BY(m_lock);
    std::map<std::string, HRESULT> m_scripts J82_GUARDED_BY(m_lock);
    std::map<std::string, int> m_counts J82_GUARDED_BY(m_lock);
    std::map<const void*, std::string> m_parts J82_GUARDED_BY(m_lock);
    int m_partCount J82_GUARDED_BY(m_lock) = 0;
};

}  // namespace recording_rasterbuffers
