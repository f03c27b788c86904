/*
 * Finds the host file behind a loaded module, or behind a Windows module or program name. A name
 * is first turned into a list of file-name variants, then each folder is tried with the whole list
 * until a regular file turns up. Names with a folder part look in that folder alone, while bare
 * names go through SearchFile. The main program's path is worked out once and shared, since it
 * also gives the application folder.
 */
#include "platform/files/module_paths.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <mutex>

#include "platform/base/resources.h"
#include "platform/base/wide_string.h"
#include "platform/files/environment.h"
#include "platform/files/host_files.h"
#include "platform/files/windows_path.h"

namespace platform::files {

namespace {

bool EndsWithNoCase(const std::string& text, const char* suffix)
{
    const std::string s = suffix;
    if (text.size() < s.size()) return false;
    return EqualNoCase(Utf8ToUtf16(text.substr(text.size() - s.size())), Utf8ToUtf16(s));
}

bool HasExtension(const std::string& fileName)
{
    const size_t dot = fileName.rfind('.');
    return dot != std::string::npos && dot + 1 < fileName.size();
}

// A final dot on a Windows module name means "no extension, add none".
std::string StripTrailingDot(const std::string& fileName)
{
    return !fileName.empty() && fileName.back() == '.' ? fileName.substr(0, fileName.size() - 1) : fileName;
}

std::string FolderOfPathEntry(const std::u16string& entry)
{
    std::string host = HostPathOf(entry);
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    return host;
}

}  // namespace

std::string MainProgramHostPath()
{
    static std::once_flag once;
    static std::string* path = nullptr;
    // The string is never freed, so the path can still be asked for while static destructors run
    // at exit.
    std::call_once(once, [] {
        std::string found;
        // The name the program was started by (it keeps a link's name)...
        const auto* execName = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
        if (execName != nullptr && execName[0] == '/') found = execName;
        // ...else the file itself.
        if (found.empty()) {
            char buffer[PATH_MAX];
            // readlink writes no terminating zero, so the length it returns sets the end of the
            // string.
            const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
            if (n > 0) found.assign(buffer, static_cast<size_t>(n));
        }
        path = new std::string(found);
    });
    return *path;
}

std::string ApplicationFolder() { return HostFolderOf(MainProgramHostPath()); }

std::string HostPathOfModule(HMODULE module)
{
    if (module == nullptr || module == MainModuleHandle()) return MainProgramHostPath();
    Dl_info info{};
    // dladdr accepts an address anywhere inside a module. Comparing dli_fbase lets only the base
    // address through, so a stray pointer into a module does not pass as its handle.
    if (dladdr(module, &info) == 0 || info.dli_fbase != module || info.dli_fname == nullptr) return {};
    std::string path = info.dli_fname;
    // An empty loader name is taken to mean the main program.
    if (path.empty()) return MainProgramHostPath();
    if (path[0] != '/') {
        char buffer[PATH_MAX];
        if (realpath(path.c_str(), buffer) != nullptr) path = buffer;
    }
    return path;
}

bool IsBareName(std::u16string_view name) { return name.find_first_of(u"\\/:") == std::u16string_view::npos; }

std::vector<std::string> ModuleFileVariants(const std::string& fileName)
{
    const std::string name = StripTrailingDot(fileName);
    if (EndsWithNoCase(name, ".dll")) return {name.substr(0, name.size() - 4) + ".so", name};
    if (EndsWithNoCase(name, ".exe")) return {name, name.substr(0, name.size() - 4)};
    // The test looks at fileName, not name, so that a final dot counts as having no extension:
    // "a.b." gives "a.b.so" and "a.b", while "a.b" stays "a.b" alone.
    if (!HasExtension(fileName)) return {name + ".so", name};
    return {name};
}

std::vector<std::string> ProgramFileVariants(const std::string& fileName)
{
    if (EndsWithNoCase(fileName, ".exe")) return {fileName, fileName.substr(0, fileName.size() - 4)};
    if (!HasExtension(fileName)) return {fileName, fileName + ".exe"};
    return {fileName};
}

namespace {

std::string FindInFolder(const std::string& folder, const std::vector<std::string>& variants)
{
    for (const std::string& variant : variants) {
        const std::string entry = FindEntryNoCase(folder, variant);
        // A folder with a matching name is passed over and the next variant is tried.
        if (!entry.empty() && HostIsFile(folder + "/" + entry)) return folder + "/" + entry;
    }
    return {};
}

}  // namespace

// Folder order outranks variant order: for "X.dll", a file "X.dll" in the caller's folder beats
// "X.so" in the application folder. A null callerAddress, or one whose module has no known file,
// merely drops the first folder.
std::string SearchFile(const std::vector<std::string>& variants, const void* callerAddress, bool currentFolderToo)
{
    std::vector<std::string> folders;
    if (callerAddress != nullptr) {
        const std::string caller = HostPathOfModule(ModuleOfAddress(callerAddress));
        if (!caller.empty()) folders.push_back(HostFolderOf(caller));
    }
    folders.push_back(ApplicationFolder());
    if (currentFolderToo) {
        char buffer[PATH_MAX];
        if (getcwd(buffer, sizeof buffer) != nullptr) folders.emplace_back(buffer);
    }
    for (const std::u16string& entry : PathEntries()) folders.push_back(FolderOfPathEntry(entry));
    for (const std::string& folder : folders) {
        const std::string found = FindInFolder(folder, variants);
        if (!found.empty()) return found;
    }
    return {};
}

std::string ResolveModuleFile(std::u16string_view name, const void* callerAddress)
{
    if (IsBareName(name)) return SearchFile(ModuleFileVariants(Utf16ToUtf8(name)), callerAddress, false);
    const std::string host = HostPathOnDrive(name);
    // HostPathOnDrive may create the C: folder as a side effect, even when the module is then not
    // found.
    return FindInFolder(HostFolderOf(host), ModuleFileVariants(HostFileNameOf(host)));
}

}  // namespace platform::files
