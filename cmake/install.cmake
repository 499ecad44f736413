# Installation: the program, its manual page (whose version comes from this
# project's) and, for a distribution, its copyright and changelog. The
# gzip files carry no time stamp, so a package builds the same each time.
include(GNUInstallDirs)
# The manual page names the paths of the installation it belongs to; this
# one, for the build's own checks, those of the prefix configured.
set(QELT_INSTALLED_BINARY ${CMAKE_INSTALL_FULL_BINDIR}/qelt)
set(QELT_INSTALLED_DOCDIR ${CMAKE_INSTALL_FULL_DOCDIR})
configure_file(${PROJECT_SOURCE_DIR}/doc/qelt.1.in ${CMAKE_CURRENT_BINARY_DIR}/qelt.1 @ONLY)
install(TARGETS qelt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT WIN32)
  set(QELT_MAINTAINER "The qelt developers <qelt@example.org>")
  add_custom_command(OUTPUT changelog.gz
    COMMAND ${PROJECT_SOURCE_DIR}/packaging/debian-changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md
            ${QELT_MAINTAINER} changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/packaging/debian-changelog
    VERBATIM)
  add_custom_target(documentation ALL DEPENDS changelog.gz)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The examples the manual page points to.
  install(FILES ${PROJECT_SOURCE_DIR}/examples/board-start.sh ${PROJECT_SOURCE_DIR}/examples/board-start.bat
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  # The manual page and the unit name qelt where this installation puts it,
  # as the prefix is when it installs (`cmake --install --prefix`; the
  # package's is /usr). Made then, and installed as files, so that the
  # install manifest, and with it uninstall, has them.
  install(CODE "
    set(PROJECT_VERSION ${PROJECT_VERSION})
    set(QELT_INSTALLED_BINARY \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/qelt\")
    set(QELT_INSTALLED_DOCDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")
    set(made \"${CMAKE_CURRENT_BINARY_DIR}/installed\")
    configure_file(\"${PROJECT_SOURCE_DIR}/doc/qelt.1.in\" \"\${made}/qelt.1\" @ONLY)
    execute_process(COMMAND gzip -9nkf \"\${made}/qelt.1\" COMMAND_ERROR_IS_FATAL ANY)
    file(INSTALL \"\${made}/qelt.1.gz\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\")
    file(READ \"${PROJECT_SOURCE_DIR}/examples/bbs-board.service\" unit)
    string(REPLACE /usr/local/bin/qelt \"\${QELT_INSTALLED_BINARY}\" unit \"\${unit}\")
    file(WRITE \"\${made}/bbs-board.service\" \"\${unit}\")
    file(INSTALL \"\${made}/bbs-board.service\" DESTINATION \"\${QELT_INSTALLED_DOCDIR}/examples\")")
endif()

# `cmake --build build --target uninstall` removes what the install put
# there, as its manifest lists it.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
  VERBATIM)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qelt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QELT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QELT_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "last visible chance to stop an automatic start-up")
set(CPACK_PACKAGE_DESCRIPTION "qelt clears the screen, shows a banner and a key legend and counts
down from 10 to 0. ENTER, or the end of the countdown, ends it with exit
status 0; SPACE ends it with status 1. A start-up script acts on that
status. The terminal is left as it was found on every exit.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(QELT_PACKAGE)
  # A cross build's package is of the architecture it builds for; cpack
  # then runs with DEB_HOST_ARCH set to it, so that dpkg-shlibdeps reads
  # that architecture's C library (libc6:arm64, libc6:armhf).
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QELT_DEBIAN_ARCH})
endif()
set(CPACK_STRIP_FILES ON)
if(NOT QELT_PACKAGE)
  # A package of a static build would carry a statically linked binary,
  # which Debian does not take: cpack says how to build the package instead.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/refuse-package.cmake
       "message(FATAL_ERROR \"qelt: the Debian package comes from its own build: \"
        \"cmake -S . -B build/package -DQELT_PACKAGE=ON\")\n")
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/refuse-package.cmake)
endif()
include(CPack)
