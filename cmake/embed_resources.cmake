# Embeds resource files in a program at build time.
#
#   ostrel_embed_resources(<target> <table name>
#                          RESOURCES <type> <name or number> <file> ...)
#
# Each resource becomes a byte array in a generated source added to the
# target; the table registers itself with resource_table_add before main
# runs (core/runtime/kx_resource.h). The source is generated again whenever a file
# changes.

function(ostrel_embed_resources target table)
  set(generator ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_resources_gen.cmake)
  cmake_parse_arguments(E "" "" "RESOURCES" ${ARGN})
  list(LENGTH E_RESOURCES n)
  math(EXPR rest "${n} % 3")
  if(n EQUAL 0 OR NOT rest EQUAL 0)
    message(FATAL_ERROR "ostrel_embed_resources: RESOURCES takes triples of type, name and file")
  endif()
  set(entries "")
  set(files "")
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 3)
    math(EXPR j "${i} + 1")
    math(EXPR k "${i} + 2")
    list(GET E_RESOURCES ${i} type)
    list(GET E_RESOURCES ${j} name)
    list(GET E_RESOURCES ${k} file)
    get_filename_component(file "${file}" ABSOLUTE)
    string(APPEND entries "${type}\t${name}\t${file}\n")
    list(APPEND files "${file}")
  endforeach()
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${table}.resources)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${table}.cpp)
  file(GENERATE OUTPUT ${list_file} CONTENT "${entries}")
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DLIST=${list_file} -DOUT=${out} -DTABLE=${table} -P ${generator}
    DEPENDS ${files} ${list_file} ${generator}
    COMMENT "Embedding resources ${table}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
