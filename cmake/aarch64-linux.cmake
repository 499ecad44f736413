# Cross-compiles the static Linux qelt for 64-bit ARM (a Raspberry Pi 3 or
# later running a 64-bit system) with Debian's g++-aarch64-linux-gnu, with
# musl from musl-dev:arm64; qemu-aarch64-static runs what it builds.
set(QELT_CROSS_PROCESSOR aarch64)
set(QELT_CROSS_TRIPLET aarch64-linux-gnu)
set(QELT_DEBIAN_ARCH arm64)
set(QELT_CROSS_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
