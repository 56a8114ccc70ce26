# 32-bit ARM, hard-float: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
set(TVOUT_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TVOUT_CROSS_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
# GCC notes on every std::vector iterator passed by value that its 32-bit ARM
# calling convention changed in GCC 7.1: nothing here links code built before it.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
