/*
 * Tests the in-process registry read through RegOpenKeyA and RegQueryValueExA. ParseRegistryDword
 * decides which environment text becomes a REG_DWORD. The store is seeded once from the
 * environment at the first registry call, and SetRegistryValue, SetRegistryDword and the Delete
 * calls change it directly. Key paths and value names match without regard to case, and only keys
 * that exist under HKEY_LOCAL_MACHINE open.
 */
#include "platform/os/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/fresh_process.h"

namespace {

using platform::os::kDirect3DKey;

TEST(RegistryEnvironment, NumbersAreDwordsAndOtherTextIsNot) {
    struct Case {
        const char* text;
        bool dword;
        DWORD value;
    };
    // Accepted text is decimal digits, or hex after 0x or 0X, with leading zeros allowed, up to
    // 0xFFFFFFFF. A sign, a space, a stray character, missing digits or overflow rejects it.
    const Case cases[] = {
        {"0", true, 0},
        {"1", true, 1},
        {"4294967295", true, 0xFFFFFFFF},
        {"0x10", true, 16},
        {"0XfF", true, 255},
        {"0xFFFFFFFF", true, 0xFFFFFFFF},
        {"007", true, 7},
        {"4294967296", false, 0},  // does not fit in 32 bits
        {"0x100000000", false, 0},
        {"", false, 0},
        {"0x", false, 0},
        {"-1", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"+1", false, 0},
        {"1a", false, 0},
        {"yes", false, 0},
    };
    for (const Case& c : cases) {
        // value is compared only on success, so what a failed parse leaves in it is not tested.
        DWORD value = 12345;
        EXPECT_EQ(platform::os::ParseRegistryDword(c.text, &value), c.dword)
            << '"' << c.text << '"';
        if (c.dword) {
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
}

// Holds what one RegQueryValueExA call reports: the status, the type, the size it writes back and
// the first four data bytes.
struct Read {
    LONG status;
    DWORD type;
    DWORD size;
    DWORD value;
};

// Opens the Direct3D key, queries name with a buffer of capacity bytes and closes the key. The
// data array is 16 bytes, so capacity must stay at or below 16.
Read ReadValue(const char* name, DWORD capacity = 4) {
    HKEY key = nullptr;
    Read r{};
    EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Zovavuzor\\Direct3D", &key),
              ERROR_SUCCESS);
    BYTE data[16] = {};
    r.size = capacity;
    r.status = RegQueryValueExA(key, name, nullptr, &r.type, data, &r.size);
    // The first four bytes are copied whatever the type, so value means something only for a
    // REG_DWORD. The zeroed buffer makes it 0 when nothing was written.
    std::memcpy(&r.value, data, 4);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    return r;
}

// The store starts from variables named like the values, read at the first
// registry call of the process.
TEST(RegistryEnvironment, SeedsTheSwitchesAtFirstUse) {
    // Runs in a fresh process because seeding happens once per process, and earlier tests may
    // already have made the first registry call. "on" is not a number, so it is stored as REG_SZ.
    // An unset variable leaves no value, and SomethingElse is not among the names read.
    V3ID_IN_FRESH_PROCESS({
        setenv("DisablePSGP", "0x2", 1);
        setenv("DisableV3IDPSGP", "on", 1);
        unsetenv("DisableMMX");
        setenv("V3IDDoNotMute", "5", 1);
        setenv("SomethingElse", "1", 1);

        const Read psgp = ReadValue("DisablePSGP");
        EXPECT_EQ(psgp.status, ERROR_SUCCESS);
        EXPECT_EQ(psgp.type, REG_DWORD);
        EXPECT_EQ(psgp.size, 4u);
        EXPECT_EQ(psgp.value, 2u);

        const Read text = ReadValue("DisableV3IDPSGP", 16);
        EXPECT_EQ(text.status, ERROR_SUCCESS);
        EXPECT_EQ(text.type, REG_SZ);

        EXPECT_EQ(ReadValue("DisableMMX").status, ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(ReadValue("V3IDDoNotMute").value, 5u);
        EXPECT_EQ(ReadValue("SomethingElse").status, ERROR_FILE_NOT_FOUND);

        // Read once: later changes of the environment change nothing.
        setenv("DisableMMX", "1", 1);
        EXPECT_EQ(ReadValue("DisableMMX").status, ERROR_FILE_NOT_FOUND);
    });
}

TEST(Registry, QueryReportsTypeSizeAndShortBuffers) {
    // Six bytes including the terminating zero. A four-byte buffer gets ERROR_MORE_DATA, yet the
    // type and the needed size of 6 are still reported.
    platform::os::SetRegistryValue(kDirect3DKey, "Text", REG_SZ, {'a', 'b', 'c', 'd', 'e', 0});
    const Read small = ReadValue("Text", 4);
    EXPECT_EQ(small.status, ERROR_MORE_DATA);
    EXPECT_EQ(small.type, REG_SZ);
    EXPECT_EQ(small.size, 6u);
    const Read enough = ReadValue("Text", 16);
    EXPECT_EQ(enough.status, ERROR_SUCCESS);
    EXPECT_EQ(enough.size, 6u);

    platform::os::SetRegistryDword(kDirect3DKey, "Number", 0xA5A5A5A5);
    const Read number = ReadValue("number");  // names ignore case
    EXPECT_EQ(number.status, ERROR_SUCCESS);
    EXPECT_EQ(number.value, 0xA5A5A5A5u);

    // Deletion also ignores case.
    platform::os::DeleteRegistryValue(kDirect3DKey, "NUMBER");
    EXPECT_EQ(ReadValue("Number").status, ERROR_FILE_NOT_FOUND);
}

TEST(Registry, KeysMustExistAndOpenWithoutRegardToCase) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "software\\zovavuzor\\DIRECT3D", &key),
              ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // Only paths in the store open. HKEY_CURRENT_USER holds nothing, even for a path that exists
    // under HKEY_LOCAL_MACHINE.
    EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Nobody", &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Zovavuzor\\Direct3D", &key),
              ERROR_FILE_NOT_FOUND);

    // A handle opened before its key is deleted stays usable and finds nothing.
    platform::os::SetRegistryDword("Software\\Test", "Value", 1);
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Test", &key), ERROR_SUCCESS);
    platform::os::DeleteRegistryKey("Software\\Test");
    DWORD type = 0;
    // Null data and size pointers ask only for the type, and the missing value still answers
    // ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(RegQueryValueExA(key, "Value", nullptr, &type, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    HKEY again = nullptr;
    EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Test", &again), ERROR_FILE_NOT_FOUND);
}

}  // namespace
