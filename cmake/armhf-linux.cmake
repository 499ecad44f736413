# Cross-compiles the static Linux qelt for 32-bit ARM with hardware floating
# point (armhf: a Raspberry Pi 2 or later running a 32-bit system) with
# Debian's g++-arm-linux-gnueabihf, with musl from musl-dev:armhf;
# qemu-arm-static runs what it builds.
set(QELT_CROSS_PROCESSOR armv7l)
set(QELT_CROSS_TRIPLET arm-linux-gnueabihf)
set(QELT_DEBIAN_ARCH armhf)
set(QELT_CROSS_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
