# What makes the trees build faster without changing what they build.
#
# Precompiled standard headers: most sources pull in the same dozen
# standard headers (tens of thousands of lines each time); each library
# compiles them once. OSTREL_PCH=OFF builds every source on its own
# includes alone, which is how a missing include is caught.
option(OSTREL_PCH "Precompile the standard headers in each library and test program" ON)
set(OSTREL_STD_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstdio> <cstdlib> <cstring> <functional>
  <map> <memory> <mutex> <string> <string_view> <unordered_map> <unordered_set> <utility> <vector>)

function(ostrel_std_pch)
  if(NOT OSTREL_PCH)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    if(TARGET ${target})
      target_precompile_headers(${target} PRIVATE ${OSTREL_STD_PCH_HEADERS})
    endif()
  endforeach()
endfunction()

# The linker: mold (Debian's package) links the same programs several
# times faster than ld.bfd, which matters with some eighty test programs
# over large static libraries in three trees; lld next; else the default.
set(OSTREL_LINKER "" CACHE STRING "Linker for -fuse-ld= (empty: mold, else lld, else the compiler's default)")
if(OSTREL_LINKER STREQUAL "")
  find_program(OSTREL_MOLD_PROGRAM NAMES ld.mold mold)
  find_program(OSTREL_LLD_PROGRAM NAMES ld.lld)
  if(OSTREL_MOLD_PROGRAM)
    set(OSTREL_LINKER_USED mold)
  elseif(OSTREL_LLD_PROGRAM)
    set(OSTREL_LINKER_USED lld)
  endif()
elseif(NOT OSTREL_LINKER STREQUAL "default")
  set(OSTREL_LINKER_USED ${OSTREL_LINKER})
endif()
if(OSTREL_LINKER_USED)
  add_link_options(-fuse-ld=${OSTREL_LINKER_USED})
endif()

# The sanitizer trees link their programs as fixed-address executables.
# Every ctest case is a process of its own, and an instrumented
# position-independent test program spends most of its start-up applying
# millions of relative relocations (over half a second a case). These trees
# are built only to be tested; the release tree's programs stay
# position-independent (theirs start in a tenth of a second either way).
if(OSTREL_SANITIZE OR OSTREL_TSAN)
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()
