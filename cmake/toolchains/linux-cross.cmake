# What the cross toolchains share (aarch64-linux-gnu.cmake,
# s390x-linux-gnu.cmake): Debian's cross compilers, the target's libraries
# from /usr/<triple>, and qemu-user to start every test program, since the
# machine has no binfmt handlers. qemu takes the CPU to emulate from the
# QEMU_CPU environment variable, so one build runs on several CPUs.
# LINSCALE_CROSS_TRIPLE and LINSCALE_CROSS_QEMU are set by the including file.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${LINSCALE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${LINSCALE_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${LINSCALE_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)  # groff and friends run on the build machine
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L finds the target's loader; the library path keeps that loader to the
# cross toolchain's libraries, where it would otherwise also take a newer
# multiarch C library from /lib (any :arm64 package brings one), whose
# start-up can hang under the older loader.
set(CMAKE_CROSSCOMPILING_EMULATOR ${LINSCALE_CROSS_QEMU} -L /usr/${LINSCALE_CROSS_TRIPLE}
  -E LD_LIBRARY_PATH=/usr/${LINSCALE_CROSS_TRIPLE}/lib)

# stb_image and Highway are headers alone and the same on every
# architecture: the build machine's are used (see host-hwy/). GoogleTest
# must be built for the target; pass -DGTest_DIR=<its install>/lib/cmake/GTest
# (scripts/cross-test.sh does).
set(STB_IMAGE_INCLUDE_DIR /usr/include/stb CACHE PATH "stb_image.h from the build machine")
set(hwy_DIR ${CMAKE_CURRENT_LIST_DIR}/host-hwy CACHE PATH "Highway's headers from the build machine")
