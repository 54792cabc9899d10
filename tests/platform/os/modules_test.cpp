/*
 * Tests the module table behind GetModuleHandleA, LoadLibraryA and GetProcAddress: only names
 * added by RegisterModule resolve, module names ignore case, and only LoadLibraryA counts
 * references.
 */
#include "platform/os/modules.h"

#include <gtest/gtest.h>

namespace {

// Serves as an export; its result of 42 shows that the pointer GetProcAddress returns calls this
// function.
INT_PTR Answer() { return 42; }

TEST(Modules, OnlyRegisteredModulesExistAndNothingElseIsLoaded) {
    EXPECT_EQ(GetModuleHandleA("kernel32.dll"), nullptr);
    EXPECT_EQ(LoadLibraryA("libc.so.6"), nullptr);  // never loaded from disk
    EXPECT_EQ(GetModuleHandleA("libc.so.6"), nullptr);

    platform::os::RegisterModule("fake.dll", {{"Answer", &Answer}});
    HMODULE handle = GetModuleHandleA("FAKE.DLL");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(platform::os::ModuleReferenceCount("fake.dll"), 0);  // no reference taken
    EXPECT_EQ(LoadLibraryA("fake.dll"), handle);
    EXPECT_EQ(LoadLibraryA("fake.dll"), handle);
    // Two loads give two references, since the GetModuleHandleA lookups before them added none.
    EXPECT_EQ(platform::os::ModuleReferenceCount("fake.dll"), 2);

    FARPROC answer = GetProcAddress(handle, "Answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetProcAddress(handle, "answer"), nullptr);  // export names are exact
    EXPECT_EQ(GetProcAddress(handle, "Missing"), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "Answer"), nullptr);

    // After this, neither the name nor any handle already handed out resolves.
    platform::os::UnregisterModule("fake.dll");
    EXPECT_EQ(GetModuleHandleA("fake.dll"), nullptr);
    EXPECT_EQ(LoadLibraryA("fake.dll"), nullptr);
    EXPECT_EQ(GetProcAddress(handle, "Answer"), nullptr);  // the old handle finds nothing
}

}  // namespace
