# Toolchain file for a 32-bit x86 build on a 64-bit Debian host with
# g++-multilib:
#   cmake -S . -B build/m32 -DCMAKE_TOOLCHAIN_FILE=cmake/m32.cmake -DV3ID_BUILD_VIEWER=OFF
# Debian packages no i386 GoogleTest library for this setup, so the tests
# then build GoogleTest from its sources in /usr/src/googletest.
#
# Float arithmetic then runs on the x87 unit, whose registers hold more
# precision than a float. -ffloat-store rounds every float variable to single
# precision when it is assigned, as the 64-bit build does (temporaries within
# one expression still keep the extra precision, as on the real processors).
set(CMAKE_C_FLAGS_INIT "-m32 -ffloat-store")
set(CMAKE_CXX_FLAGS_INIT "-m32 -ffloat-store")
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(V3ID_M32 ON CACHE BOOL "32-bit x86 build (set by cmake/m32.cmake)")
