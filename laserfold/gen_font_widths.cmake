# Turns data/laserfold-font-widths.tsv into a C++ table: one entry per line,
# "family/style/weight<TAB>256 widths".
file(STRINGS ${IN} lines)
set(body "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line STREQUAL "")
    continue()
  endif()
  string(REPLACE "\t" ";" parts "${line}")
  list(GET parts 0 key)
  list(GET parts 1 widths)
  string(STRIP "${widths}" widths)
  string(REGEX REPLACE " +" ", " widths "${widths}")
  string(APPEND body "    {\"${key}\", {${widths}}},\n")
  math(EXPR count "${count} + 1")
endforeach()
file(WRITE ${OUT}.tmp
"// Generated from data/laserfold-font-widths.tsv; do not edit.
#include \"laserfold/font_widths.h\"

namespace laserfold {

const LfWidthTable kWidthTables[] = {
${body}};
const int kWidthTableCount = ${count};

} // namespace laserfold
")
configure_file(${OUT}.tmp ${OUT} COPYONLY)
