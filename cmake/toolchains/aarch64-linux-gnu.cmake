# 64-bit Arm (Debian: g++-aarch64-linux-gnu, qemu-user-static). Tests run
# through qemu-aarch64-static; choose its CPU with QEMU_CPU (cortex-a72 for
# NEON alone, a64fx for SVE, max for SVE2).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(LINSCALE_CROSS_TRIPLE aarch64-linux-gnu)
set(LINSCALE_CROSS_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
