# The flags Debian's own package builds use, from dpkg-buildflags with every
# hardening feature on: stack protector, fortified functions, read-only
# relocations bound at start, a position-independent executable.
# A cross build (aarch64-linux.cmake, armhf-linux.cmake) names the Debian
# architecture it builds for, whose flags Debian's own builds use there.
find_program(QELT_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
if(NOT QELT_DEBIAN_ARCH)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE QELT_DEBIAN_ARCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
foreach(kind CXXFLAGS CPPFLAGS LDFLAGS)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          DEB_HOST_ARCH=${QELT_DEBIAN_ARCH} ${QELT_DPKG_BUILDFLAGS} --get ${kind}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE debian_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endforeach()
string(APPEND CMAKE_CXX_FLAGS " ${debian_CXXFLAGS} ${debian_CPPFLAGS}")
# Debian's flags alone choose the optimisation: CMake's own for the build
# type (-O3 for Release) would come after them and win.
foreach(config RELEASE RELWITHDEBINFO MINSIZEREL)
  set(CMAKE_CXX_FLAGS_${config} "-DNDEBUG")
endforeach()
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${debian_LDFLAGS}")
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
message(STATUS "qelt: Debian's build flags: ${debian_CXXFLAGS} ${debian_CPPFLAGS} ${debian_LDFLAGS}")
