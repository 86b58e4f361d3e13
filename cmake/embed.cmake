# Writes OUTPUT: a C++ source that defines one byte array per input file,
# named after the file (sonelle-32.png -> kIcon_sonelle_32_png).
file(WRITE ${OUTPUT} "// Generated from the files in src/res/icons.\n#include <cstddef>\n")
string(REPLACE "|" ";" INPUTS "${INPUTS}")
foreach(input ${INPUTS})
  get_filename_component(name ${input} NAME)
  string(MAKE_C_IDENTIFIER ${name} id)
  file(READ ${input} hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR bytes "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
  file(APPEND ${OUTPUT} "extern const unsigned char kIcon_${id}[] = {${body}};\nextern const std::size_t kIcon_${id}_size = ${bytes};\n")
endforeach()
