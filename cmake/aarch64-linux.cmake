# Cross-compiles the static Linux qelt for 64-bit ARM (a Raspberry Pi 3 or
# later running a 64-bit system) with Debian's gcc-aarch64-linux-gnu, and
# runs what it builds under qemu-aarch64-static. musl from musl-dev:arm64
# when installed (static_c_library.cmake looks for it), else static glibc.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
find_program(QELT_QEMU qemu-aarch64-static)
if(QELT_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QELT_QEMU})
endif()
