# Cross-compiles the static Linux qelt for 32-bit ARM with hardware floating
# point (armhf: a Raspberry Pi 2 or later running a 32-bit system) with
# Debian's gcc-arm-linux-gnueabihf, and runs what it builds under
# qemu-arm-static. musl from musl-dev:armhf when installed, else static glibc.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
find_program(QELT_QEMU qemu-arm-static)
if(QELT_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QELT_QEMU})
endif()
