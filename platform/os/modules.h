// Modules of the process: GetModuleHandleA, LoadLibraryA and GetProcAddress
// over a small in-process list. Only modules registered in the list exist;
// LoadLibraryA never loads anything from disk, it only takes one more
// reference on a registered module. The Direct3D stand-in registers itself
// as "d3d9.dll"; tests register fakes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/os/win_types.h"

struct HINSTANCE__;
using HMODULE = HINSTANCE__*;
using FARPROC = INT_PTR (*)();

// The module's handle when it is registered (names compare without regard to
// case), else null. Takes no reference.
HMODULE GetModuleHandleA(LPCSTR moduleName);

// The module's handle with one more reference when it is registered, else
// null: nothing that is not already present is ever loaded.
HMODULE LoadLibraryA(LPCSTR fileName);

// The address a module exports under `procName`, or null.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

namespace platform::os {

// The signature of "DebugSetMute", the Direct3D runtime's debug-output switch.
using DebugSetMuteFunction = void (*)(DWORD mute);

struct ModuleExport {
    std::string name;
    FARPROC address;
};

// Adds a module to the list (or replaces its exports when it is there).
void RegisterModule(const std::string& name, std::vector<ModuleExport> exports);
// Removes a module from the list; its handle stays valid but finds nothing.
void UnregisterModule(const std::string& name);
// How many references LoadLibraryA has taken on a registered module.
int ModuleReferenceCount(const std::string& name);

}  // namespace platform::os
