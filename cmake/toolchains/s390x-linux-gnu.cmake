# IBM Z, big-endian (Debian: g++-s390x-linux-gnu, qemu-user-static). Tests
# run through qemu-s390x-static.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(LINSCALE_CROSS_TRIPLE s390x-linux-gnu)
set(LINSCALE_CROSS_QEMU qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
