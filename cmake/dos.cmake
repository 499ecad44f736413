# Builds QELT.COM, a real-mode DOS program, with Debian's clang and GNU ld:
# freestanding 386 code for a 16-bit segment, no C or C++ runtime, linked
# at offset 100h into a flat binary.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_CXX_FLAGS_INIT "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic \
-fno-stack-protector -fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-unwind-tables \
-ffunction-sections -fdata-sections -fno-delete-null-pointer-checks")
# For size, set in full: CMake would otherwise add its own -O3 behind it.
set(CMAKE_CXX_FLAGS_RELEASE "-Oz -DNDEBUG" CACHE STRING "Release flags of QELT.COM" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -static -fuse-ld=bfd -Wl,--gc-sections \
-Wl,-T,${CMAKE_CURRENT_LIST_DIR}/dos.ld -Wl,--oformat=binary")
set(QELT_DOS ON CACHE BOOL "Build for DOS" FORCE)
