#include "platform/os/modules.h"

#include <cctype>
#include <map>
#include <memory>
#include <mutex>

namespace platform::os {
namespace {

std::string Folded(const char* text) {
    std::string folded(text != nullptr ? text : "");
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// A module record lives for the whole process so its handle (the record's
// address) never dangles, even after the module is unregistered.
struct Module {
    bool present = false;
    int references = 0;
    std::vector<ModuleExport> exports;
};

struct ModuleList {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<Module>> modules;  // folded name -> record
};

ModuleList& TheList() {
    static ModuleList list;
    return list;
}

Module* PresentLocked(ModuleList& list, const char* name) {
    auto found = list.modules.find(Folded(name));
    if (found == list.modules.end() || !found->second->present) return nullptr;
    return found->second.get();
}

}  // namespace

void RegisterModule(const std::string& name, std::vector<ModuleExport> exports) {
    ModuleList& list = TheList();
    std::lock_guard lock(list.mutex);
    auto& record = list.modules[Folded(name.c_str())];
    if (!record) record = std::make_unique<Module>();
    record->present = true;
    record->exports = std::move(exports);
}

void UnregisterModule(const std::string& name) {
    ModuleList& list = TheList();
    std::lock_guard lock(list.mutex);
    auto found = list.modules.find(Folded(name.c_str()));
    if (found == list.modules.end()) return;
    found->second->present = false;
    found->second->exports.clear();
}

int ModuleReferenceCount(const std::string& name) {
    ModuleList& list = TheList();
    std::lock_guard lock(list.mutex);
    auto found = list.modules.find(Folded(name.c_str()));
    return found == list.modules.end() ? 0 : found->second->references;
}

}  // namespace platform::os

using namespace platform::os;

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    ModuleList& list = TheList();
    std::lock_guard lock(list.mutex);
    return reinterpret_cast<HMODULE>(PresentLocked(list, moduleName));
}

HMODULE LoadLibraryA(LPCSTR fileName) {
    ModuleList& list = TheList();
    std::lock_guard lock(list.mutex);
    Module* module = PresentLocked(list, fileName);
    if (module == nullptr) return nullptr;
    ++module->references;
    return reinterpret_cast<HMODULE>(module);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    if (module == nullptr || procName == nullptr) return nullptr;
    ModuleList& list = TheList();
    std::lock_guard lock(list.mutex);
    const Module* record = reinterpret_cast<const Module*>(module);
    for (const ModuleExport& e : record->exports)
        if (e.name == procName) return e.address;
    return nullptr;
}
