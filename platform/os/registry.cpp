#include "platform/os/registry.h"

#include "platform/os/fixed_records.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::os {
namespace {

// The library reads the registry while it initialises, and it allocates
// nothing there: the store lives in fixed arrays, and names are compared
// without folding them into new strings. The sizes are far above what the
// library and its tests use; the test-only setters stop the program when one
// is exceeded rather than drop a value.
constexpr size_t kMaxKeys = 8;
constexpr size_t kMaxValues = 16;
constexpr size_t kMaxName = 64;    // key paths and value names, with the terminating zero
constexpr size_t kMaxBytes = 256;  // a value's data

struct Value {
    bool used = false;
    char name[kMaxName] = {};
    DWORD type = REG_NONE;
    DWORD size = 0;
    BYTE bytes[kMaxBytes] = {};
};

// A key lives for the whole process once created, so an open handle (the
// key's address) stays valid even when a test deletes the key: the key is
// then only marked absent and its values dropped.
struct Key {
    bool used = false;
    bool present = false;
    char path[kMaxName] = {};  // below HKEY_LOCAL_MACHINE
    Value values[kMaxValues];
};

struct Store {
    std::mutex mutex;
    bool seeded = false;
    Key keys[kMaxKeys];
};

// Constant-initialised: no guard and no constructor run at the first call.
constinit Store store;

// The values the library reads, seeded from variables of the same name.
constexpr const char* kSeededValues[] = {"DisablePSGP", "DisableV3IDPSGP", "DisableMMX",
                                         "DisableV3IDAVX", "V3IDDoNotMute"};

constexpr const char* kStore = "registry";
[[noreturn]] void Exceeded(const char* what) { FixedRecordsExceeded(kStore, what); }

Key* FindKeyLocked(std::string_view path) {
    for (Key& key : store.keys)
        if (key.used && SameNameIgnoringCase(key.path, path)) return &key;
    return nullptr;
}

// The key, created (or made present again) if need be.
Key& KeyLocked(std::string_view path) {
    Key* key = FindKeyLocked(path);
    if (key == nullptr) {
        key = &TakeUnusedRecord(store.keys, kStore, "too many keys");
        CopyName(key->path, path, kStore);
    }
    key->present = true;
    return *key;
}

Value* FindValueLocked(Key& key, std::string_view name) {
    for (Value& value : key.values)
        if (value.used && SameNameIgnoringCase(value.name, name)) return &value;
    return nullptr;
}

void SetLocked(std::string_view path, std::string_view name, DWORD type, const BYTE* bytes,
               size_t size) {
    if (size > kMaxBytes) Exceeded("value too large");
    Key& key = KeyLocked(path);
    Value* value = FindValueLocked(key, name);
    if (value == nullptr) {
        value = &TakeUnusedRecord(key.values, kStore, "too many values in one key");
        CopyName(value->name, name, kStore);
    }
    value->type = type;
    value->size = static_cast<DWORD>(size);
    if (size != 0) std::memcpy(value->bytes, bytes, size);
}

void SeedLocked() {
    if (store.seeded) return;
    store.seeded = true;
    KeyLocked(kDirect3DKey);
    for (const char* name : kSeededValues) {
        const char* text = std::getenv(name);
        if (text == nullptr) continue;
        DWORD number = 0;
        if (ParseRegistryDword(text, &number)) {
            SetLocked(kDirect3DKey, name, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                      sizeof number);
        } else {
            // With its terminating zero; a text longer than the store holds
            // keeps its beginning (it is a value of the wrong type either way).
            const size_t size = std::strlen(text) + 1;
            BYTE bytes[kMaxBytes];
            const size_t kept = size < kMaxBytes ? size : kMaxBytes;
            std::memcpy(bytes, text, kept - 1);
            bytes[kept - 1] = 0;
            SetLocked(kDirect3DKey, name, REG_SZ, bytes, kept);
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
    std::lock_guard lock(store.mutex);
    SeedLocked();
    SetLocked(keyPath, name, type, bytes.data(), bytes.size());
}

void SetRegistryDword(std::string_view keyPath, std::string_view name, DWORD value) {
    std::lock_guard lock(store.mutex);
    SeedLocked();
    SetLocked(keyPath, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

void DeleteRegistryValue(std::string_view keyPath, std::string_view name) {
    std::lock_guard lock(store.mutex);
    SeedLocked();
    if (Key* key = FindKeyLocked(keyPath))
        if (Value* value = FindValueLocked(*key, name)) *value = Value{};
}

void DeleteRegistryKey(std::string_view keyPath) {
    std::lock_guard lock(store.mutex);
    SeedLocked();
    if (Key* key = FindKeyLocked(keyPath)) {
        key->present = false;
        for (Value& value : key->values) value = Value{};
    }
}

}  // namespace platform::os

using namespace platform::os;

LONG RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    // Only HKEY_LOCAL_MACHINE holds anything here.
    if (key != HKEY_LOCAL_MACHINE) return ERROR_FILE_NOT_FOUND;
    std::lock_guard lock(store.mutex);
    SeedLocked();
    Key* found = FindKeyLocked(subKey != nullptr ? subKey : "");
    if (found == nullptr || !found->present) return ERROR_FILE_NOT_FOUND;
    *result = reinterpret_cast<HKEY>(found);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize) {
    if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
    if (key == nullptr || key == HKEY_LOCAL_MACHINE) return ERROR_FILE_NOT_FOUND;
    if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(store.mutex);
    const Value* value = FindValueLocked(*FromHandle(key), valueName != nullptr ? valueName : "");
    if (value == nullptr) return ERROR_FILE_NOT_FOUND;
    if (type != nullptr) *type = value->type;
    LONG status = ERROR_SUCCESS;
    if (data != nullptr) {
        if (*dataSize < value->size)
            status = ERROR_MORE_DATA;
        else
            std::memcpy(data, value->bytes, value->size);
    }
    if (dataSize != nullptr) *dataSize = value->size;
    return status;
}

LONG RegCloseKey(HKEY key) {
    if (key == nullptr || key == HKEY_LOCAL_MACHINE) return ERROR_INVALID_HANDLE;
    return ERROR_SUCCESS;
}
