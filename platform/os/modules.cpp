#include "platform/os/modules.h"

#include "platform/os/fixed_records.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::os {
namespace {

// The library looks modules up while it runs (DebugMute), and it allocates
// nothing there: the list lives in fixed arrays and names are compared
// without folding them into new strings. Registration, a test's or the
// Direct3D stand-in's business, stops the program when a size is exceeded
// rather than drop a module.
constexpr size_t kMaxModules = 8;
constexpr size_t kMaxExports = 8;
constexpr size_t kMaxName = 64;  // module and export names, with the terminating zero

struct StoredExport {
    char name[kMaxName] = {};
    FARPROC address = nullptr;
};

// A module record lives for the whole process so its handle (the record's
// address) never dangles, even after the module is unregistered.
struct Module {
    bool used = false;
    bool present = false;
    int references = 0;
    char name[kMaxName] = {};
    size_t exportCount = 0;
    StoredExport exports[kMaxExports];
};

struct ModuleList {
    std::mutex mutex;
    Module modules[kMaxModules];
};

// Constant-initialised: no guard and no constructor run at the first call.
constinit ModuleList list;

constexpr const char* kStore = "module list";
[[noreturn]] void Exceeded(const char* what) { FixedRecordsExceeded(kStore, what); }

Module* FindLocked(const char* name) {
    for (Module& module : list.modules)
        if (module.used && SameNameIgnoringCase(module.name, name != nullptr ? name : ""))
            return &module;
    return nullptr;
}

Module* PresentLocked(const char* name) {
    Module* module = FindLocked(name);
    return module != nullptr && module->present ? module : nullptr;
}

}  // namespace

void RegisterModule(const std::string& name, std::vector<ModuleExport> exports) {
    if (exports.size() > kMaxExports) Exceeded("too many exports");
    std::lock_guard lock(list.mutex);
    Module* module = FindLocked(name.c_str());
    if (module == nullptr) {
        module = &TakeUnusedRecord(list.modules, kStore, "too many modules");
        CopyName(module->name, name, kStore);
    }
    module->present = true;
    module->exportCount = exports.size();
    for (size_t i = 0; i < exports.size(); ++i) {
        CopyName(module->exports[i].name, exports[i].name, kStore);
        module->exports[i].address = exports[i].address;
    }
}

void UnregisterModule(const std::string& name) {
    std::lock_guard lock(list.mutex);
    if (Module* module = FindLocked(name.c_str())) {
        module->present = false;
        module->exportCount = 0;
    }
}

int ModuleReferenceCount(const std::string& name) {
    std::lock_guard lock(list.mutex);
    const Module* module = FindLocked(name.c_str());
    return module == nullptr ? 0 : module->references;
}

}  // namespace platform::os

using namespace platform::os;

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    std::lock_guard lock(list.mutex);
    return reinterpret_cast<HMODULE>(PresentLocked(moduleName));
}

HMODULE LoadLibraryA(LPCSTR fileName) {
    std::lock_guard lock(list.mutex);
    Module* module = PresentLocked(fileName);
    if (module == nullptr) return nullptr;
    ++module->references;
    return reinterpret_cast<HMODULE>(module);
}

// Export names are exact, as on the platform.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    if (module == nullptr || procName == nullptr) return nullptr;
    std::lock_guard lock(list.mutex);
    const Module* record = reinterpret_cast<const Module*>(module);
    for (size_t i = 0; i < record->exportCount; ++i)
        if (std::strcmp(record->exports[i].name, procName) == 0) return record->exports[i].address;
    return nullptr;
}
