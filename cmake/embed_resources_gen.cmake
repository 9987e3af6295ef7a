# Writes the source of an embedded resource table (see embed_resources.cmake).
# Called with -DLIST=<resource list> -DOUT=<source> -DTABLE=<name>.

file(STRINGS ${LIST} lines)
set(arrays "")
set(rows "")
set(index 0)
foreach(line IN LISTS lines)
  string(REPLACE "\t" ";" fields "${line}")
  list(GET fields 0 type)
  list(GET fields 1 name)
  list(GET fields 2 file)
  file(SIZE ${file} size)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "// ${file}\nalignas(16) const unsigned char r${index}[] = {\n    ${bytes}0x00};\n")
  if(name MATCHES "^[0-9]+$")
    string(APPEND rows "    {\"${type}\", nullptr, ${name}u, r${index}, ${size}u},\n")
  else()
    string(APPEND rows "    {\"${type}\", \"${name}\", 0, r${index}, ${size}u},\n")
  endif()
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE ${OUT}.tmp "// Generated at build time: the embedded resources of ${TABLE}.
#include \"core/runtime/kx_resource.h\"

namespace {

${arrays}
const kx::ResourceEntry entries[] = {
${rows}};

kx::ResourceTable table{entries, ${index}, nullptr};

struct Registration {
    Registration() { kx::resource_table_add(&table); }
} registration;

} // namespace
")
file(RENAME ${OUT}.tmp ${OUT})
