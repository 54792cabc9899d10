#include "platform/os/registry.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform::os {
namespace {

// Names compare without regard to case, as on the platform.
std::string Folded(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

struct Value {
    DWORD type;
    std::vector<BYTE> bytes;
};

// A key lives for the whole process once created, so an open handle (the
// key's address) stays valid even when a test deletes the key: the key is
// then only marked absent and its values dropped.
struct Key {
    bool present = true;
    std::map<std::string, Value> values;  // folded name -> value
};

struct Store {
    std::mutex mutex;
    bool seeded = false;
    std::map<std::string, std::unique_ptr<Key>> keys;  // folded path below HKLM -> key
};

Store& TheStore() {
    static Store store;
    return store;
}

// The values the library reads, seeded from variables of the same name.
constexpr const char* kSeededValues[] = {"DisablePSGP", "DisableV3IDPSGP", "DisableMMX",
                                         "DisableV3IDAVX", "V3IDDoNotMute"};

Key& KeyLocked(Store& store, std::string_view path) {
    auto& slot = store.keys[Folded(path)];
    if (!slot) slot = std::make_unique<Key>();
    slot->present = true;
    return *slot;
}

void SetLocked(Store& store, std::string_view path, std::string_view name, Value value) {
    KeyLocked(store, path).values[Folded(name)] = std::move(value);
}

Value DwordValue(DWORD value) {
    Value v{REG_DWORD, std::vector<BYTE>(sizeof value)};
    std::memcpy(v.bytes.data(), &value, sizeof value);
    return v;
}

void SeedLocked(Store& store) {
    if (store.seeded) return;
    store.seeded = true;
    KeyLocked(store, kDirect3DKey);
    for (const char* name : kSeededValues) {
        const char* text = std::getenv(name);
        if (text == nullptr) continue;
        DWORD number = 0;
        if (ParseRegistryDword(text, &number)) {
            SetLocked(store, kDirect3DKey, name, DwordValue(number));
        } else {
            const size_t length = std::strlen(text);
            std::vector<BYTE> bytes(text, text + length + 1);  // with its terminating zero
            SetLocked(store, kDirect3DKey, name, Value{REG_SZ, std::move(bytes)});
        }
    }
}

Key* FromHandle(HKEY key) { return reinterpret_cast<Key*>(key); }

}  // namespace

bool ParseRegistryDword(std::string_view text, DWORD* value) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    uint64_t result = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        result = result * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (result > 0xFFFFFFFFu) return false;
    }
    *value = static_cast<DWORD>(result);
    return true;
}

void SetRegistryValue(std::string_view keyPath, std::string_view name, DWORD type,
                      const std::vector<BYTE>& bytes) {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    SeedLocked(store);
    SetLocked(store, keyPath, name, Value{type, bytes});
}

void SetRegistryDword(std::string_view keyPath, std::string_view name, DWORD value) {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    SeedLocked(store);
    SetLocked(store, keyPath, name, DwordValue(value));
}

void DeleteRegistryValue(std::string_view keyPath, std::string_view name) {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    SeedLocked(store);
    auto key = store.keys.find(Folded(keyPath));
    if (key != store.keys.end()) key->second->values.erase(Folded(name));
}

void DeleteRegistryKey(std::string_view keyPath) {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    SeedLocked(store);
    auto key = store.keys.find(Folded(keyPath));
    if (key != store.keys.end()) {
        key->second->present = false;
        key->second->values.clear();
    }
}

}  // namespace platform::os

using namespace platform::os;

LONG RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    // Only HKEY_LOCAL_MACHINE holds anything here.
    if (key != HKEY_LOCAL_MACHINE) return ERROR_FILE_NOT_FOUND;
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    SeedLocked(store);
    auto found = store.keys.find(Folded(subKey != nullptr ? subKey : ""));
    if (found == store.keys.end() || !found->second->present) return ERROR_FILE_NOT_FOUND;
    *result = reinterpret_cast<HKEY>(found->second.get());
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize) {
    if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
    if (key == nullptr || key == HKEY_LOCAL_MACHINE) return ERROR_FILE_NOT_FOUND;
    if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    const Key* k = FromHandle(key);
    auto found = k->values.find(Folded(valueName != nullptr ? valueName : ""));
    if (found == k->values.end()) return ERROR_FILE_NOT_FOUND;
    const Value& value = found->second;
    if (type != nullptr) *type = value.type;
    const DWORD size = static_cast<DWORD>(value.bytes.size());
    LONG status = ERROR_SUCCESS;
    if (data != nullptr) {
        if (*dataSize < size)
            status = ERROR_MORE_DATA;
        else
            std::copy(value.bytes.begin(), value.bytes.end(), data);
    }
    if (dataSize != nullptr) *dataSize = size;
    return status;
}

LONG RegCloseKey(HKEY key) {
    if (key == nullptr || key == HKEY_LOCAL_MACHINE) return ERROR_INVALID_HANDLE;
    return ERROR_SUCCESS;
}
