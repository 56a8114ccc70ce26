# What both ARM toolchains share: Debian's cross compiler for the triplet, the
# target's own libraries through multiarch, and the tests run under user-mode
# emulation. The including file sets TVOUT_CROSS_TRIPLET, CMAKE_SYSTEM_PROCESSOR
# and TVOUT_CROSS_QEMU.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${TVOUT_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TVOUT_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TVOUT_CROSS_TRIPLET})

# Multiarch keeps the target's libraries and CMake packages in /usr/lib/<triplet>,
# beside the build machine's own: programs come from the build machine, and
# everything else from the target's directories first.
set(CMAKE_FIND_ROOT_PATH /usr/${TVOUT_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# pkg-config answers for the target only: its .pc files, and the ones of no
# architecture, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${TVOUT_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# ctest and gtest_discover_tests run every target program through the emulator.
# Its sysroot is the root itself: the target's loader, C library and every other
# library then come from the multiarch packages, one release of them. The cross
# C library in /usr/<triplet> is for linking only: its loader with the multiarch
# C library (a later Debian revision of the same version) crashes in fork().
# Without the emulator the libraries and programs still build; the tests, which
# are listed by running their programs, then ask for it (tests/CMakeLists.txt).
find_program(TVOUT_CROSS_QEMU_PATH ${TVOUT_CROSS_QEMU})
if(TVOUT_CROSS_QEMU_PATH)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TVOUT_CROSS_QEMU_PATH} -L /)
endif()
