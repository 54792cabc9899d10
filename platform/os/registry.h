// The registry, as far as the library reads it: RegOpenKeyA,
// RegQueryValueExA and RegCloseKey over a small in-process store.
//
// On these machines the store starts from the environment. For each value
// the library knows (DisablePSGP, DisableV3IDPSGP, DisableMMX, DisableV3IDAVX,
// V3IDDoNotMute, under HKEY_LOCAL_MACHINE "Software\Zovavuzor\Direct3D"), a
// variable named exactly like the value sets it:
//   - a decimal number or a 0x-prefixed hexadecimal number that fits in 32
//     bits is a REG_DWORD with that value;
//   - any other text is a REG_SZ holding the text (a value of another type);
//   - an unset variable is an absent value.
// The environment is read once, at the first registry call. Tests set and
// delete values in the store directly.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/os/win_types.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(ULONG_PTR{0x80000000});
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(ULONG_PTR{0x80000001});
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(ULONG_PTR{0x80000002});
inline const HKEY HKEY_USERS = reinterpret_cast<HKEY>(ULONG_PTR{0x80000003});

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

// Opens an existing key below `key` (key names compare without regard to
// case, as on the platform). ERROR_FILE_NOT_FOUND when there is no such key.
LONG RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result);

// Reads a value of an open key: its type through `type` and its bytes into
// `data` (at most *dataSize bytes; *dataSize then holds the value's size).
// Any of type, data and dataSize may be null. ERROR_FILE_NOT_FOUND for an
// absent value, ERROR_MORE_DATA when `data` is too small.
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize);

LONG RegCloseKey(HKEY key);

namespace platform::os {

// The key under HKEY_LOCAL_MACHINE that holds the library's switches.
inline constexpr std::string_view kDirect3DKey = "Software\\Zovavuzor\\Direct3D";

// Direct access to the store for tests (key paths below HKEY_LOCAL_MACHINE).
// Setting a value creates its key.
void SetRegistryValue(std::string_view keyPath, std::string_view name, DWORD type,
                      const std::vector<BYTE>& bytes);
void SetRegistryDword(std::string_view keyPath, std::string_view name, DWORD value);
void DeleteRegistryValue(std::string_view keyPath, std::string_view name);
void DeleteRegistryKey(std::string_view keyPath);

// The text the environment gives a value: true and the DWORD when it is a
// decimal or 0x-hexadecimal number of 32 bits.
bool ParseRegistryDword(std::string_view text, DWORD* value);

}  // namespace platform::os
