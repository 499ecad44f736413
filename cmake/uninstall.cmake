# Removes every file the last `cmake --install` of this build put in place,
# as install_manifest.txt lists it, then qelt's own directories that are
# left empty (its documentation and examples), never a shared one.
#   cmake -DMANIFEST=<build>/install_manifest.txt -P uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "qelt: nothing to uninstall: no ${MANIFEST} (run cmake --install first)")
endif()
file(STRINGS "${MANIFEST}" installed)
set(directories "")
foreach(file IN LISTS installed)
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing: ${file}")
    file(REMOVE "${file}")
  endif()
  get_filename_component(directory "${file}" DIRECTORY)
  list(APPEND directories "${directory}")
endforeach()
list(REMOVE_DUPLICATES directories)
# The deepest first: examples/ before the documentation directory above it.
list(SORT directories ORDER DESCENDING)
foreach(directory IN LISTS directories)
  file(GLOB left "${directory}/*")
  if(directory MATCHES "/qelt(/examples)?$" AND NOT left)
    message(STATUS "Removing: ${directory}")
    file(REMOVE_RECURSE "${directory}")
  endif()
endforeach()
file(REMOVE "${MANIFEST}")
