# What the Linux cross builds share, for aarch64-linux.cmake and
# armhf-linux.cmake, which set QELT_CROSS_PROCESSOR (the system's name for
# the processor), QELT_CROSS_TRIPLET (Debian's cross toolchain) and
# QELT_CROSS_QEMU (the user-mode emulator that runs what is built). musl
# for the architecture is found when its musl-dev is installed
# (static_c_library.cmake looks for it), else static glibc is used.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${QELT_CROSS_PROCESSOR})
set(CMAKE_CXX_COMPILER ${QELT_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${QELT_CROSS_TRIPLET})
find_program(QELT_QEMU ${QELT_CROSS_QEMU})
if(QELT_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QELT_QEMU})
endif()
