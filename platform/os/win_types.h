// The handful of Win32 base types the operating-system stand-ins use, with
// the platform's names and widths, so code written against the platform reads
// the same here. Alias declarations only: another stand-in header may declare
// the same aliases to the same types without conflict.
#pragma once

#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using BOOL = int;
using DWORD_PTR = uintptr_t;
using ULONG_PTR = uintptr_t;
using INT_PTR = intptr_t;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPCSTR = const char*;
using LPVOID = void*;
