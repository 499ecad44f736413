# Which C library a static qelt is linked against. musl (Debian's
# musl-tools) gives a binary a tenth the size that starts three times faster
# than one with static glibc, whose start-up is mostly its own CPU-feature and
# cache detection; without musl, static glibc. qelt uses nothing of the C++
# runtime, so its C++ sources compile against musl's C headers alone.
#
#   qelt_link_static(target)  links the target statically against the one
#                             chosen; QELT_MUSL=OFF chooses glibc.
option(QELT_MUSL "Link the static qelt against musl when musl-tools is installed" ON)

set(QELT_MUSL_SPECS "")
if(QELT_MUSL AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  string(REPLACE "-gnu" "-musl" musl_architecture "${CMAKE_LIBRARY_ARCHITECTURE}")
  find_file(QELT_MUSL_SPECS_FILE musl-gcc.specs
            PATHS /usr/lib/${musl_architecture} /usr/local/musl/lib /usr/lib/musl/lib NO_DEFAULT_PATH)
  if(QELT_MUSL_SPECS_FILE)
    set(QELT_MUSL_SPECS ${QELT_MUSL_SPECS_FILE})
  endif()
endif()

if(QELT_MUSL_SPECS)
  set(QELT_STATIC_C_LIBRARY musl)
  message(STATUS "qelt: static, linked against musl (${QELT_MUSL_SPECS})")
else()
  set(QELT_STATIC_C_LIBRARY glibc)
  if(QELT_MUSL)
    message(STATUS "qelt: static, linked against glibc; install musl-tools (and use GCC) for the smaller, faster musl build")
  else()
    message(STATUS "qelt: static, linked against glibc (QELT_MUSL is off)")
  endif()
endif()

function(qelt_link_static target)
  # Unused parts of the C library left out: fewer pages to map at start.
  target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  target_link_options(${target} PRIVATE -static -Wl,--gc-sections)
  # A release binary is built for size: every page of the file that is in
  # the page cache is mapped in with the first one touched, so the file's
  # size is most of the memory qelt takes.
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Os>)
  # And as one unit, so that a look at the keyboard is one function from the
  # countdown's loop to the system call and back. After a system call the
  # processor predicts no return (the kernel refills its return stack):
  # each function left on the way back costs a misprediction, a tenth of
  # a counted run in all with four of them.
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-flto=auto>)
  target_link_options(${target} PRIVATE $<$<CONFIG:Release>:-flto=auto -Os>)
  # A release binary carries no symbol table: a third of the file otherwise.
  target_link_options(${target} PRIVATE $<$<CONFIG:Release>:-s>)
  # Nothing throws and nothing unwinds: no unwind tables. The code, its
  # read-only data and the headers share one segment, so the file has no
  # page of padding between them.
  target_compile_options(${target} PRIVATE -fno-asynchronous-unwind-tables -fno-unwind-tables)
  target_link_options(${target} PRIVATE -Wl,-z,noseparate-code -Wl,-z,norelro)
  if(QELT_STATIC_C_LIBRARY STREQUAL "musl")
    # musl's headers, start files and libc.a instead of glibc's; no C++
    # library, which musl has none of and qelt needs none of.
    target_compile_options(${target} PRIVATE -specs=${QELT_MUSL_SPECS} -nostdinc++ -fno-exceptions -fno-rtti)
    target_link_options(${target} PRIVATE -specs=${QELT_MUSL_SPECS} -nodefaultlibs)
    target_link_libraries(${target} PRIVATE -Wl,--start-group c gcc -Wl,--end-group)
    target_compile_definitions(${target} PRIVATE QELT_WITH_MUSL)
  endif()
endfunction()
