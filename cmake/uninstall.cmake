# Removes every file the last `cmake --install` of this build put in place,
# as install_manifest.txt lists it, then qelt's own directories that are
# left empty (its documentation and examples), never a shared one.
#   cmake -DMANIFEST=<build>/install_manifest.txt -P uninstall.cmake
# The manifest lists the paths without DESTDIR; an install staged under
# DESTDIR is removed from under it, the same DESTDIR given again, and
# nothing outside it is touched. A listed file that is not there stops it
# before anything is removed.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "qelt: nothing to uninstall: no ${MANIFEST} (run cmake --install first)")
endif()
set(root "$ENV{DESTDIR}")
file(STRINGS "${MANIFEST}" listed)
set(installed "")
set(missing "")
foreach(path IN LISTS listed)
  if(NOT IS_ABSOLUTE "${path}")
    message(FATAL_ERROR "qelt: ${MANIFEST} lists ${path}, which is no absolute path")
  endif()
  set(file "${root}${path}")
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    list(APPEND installed "${file}")
  else()
    list(APPEND missing "${file}")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " missing_text)
  if(root)
    set(where " under DESTDIR=${root}")
  else()
    set(where " (for an install staged under DESTDIR, give the same DESTDIR)")
  endif()
  message(FATAL_ERROR "qelt: the install listed in ${MANIFEST} is not all there${where}; "
                      "nothing was removed. Missing:\n  ${missing_text}")
endif()
set(directories "")
foreach(file IN LISTS installed)
  message(STATUS "Removing: ${file}")
  file(REMOVE "${file}")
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
