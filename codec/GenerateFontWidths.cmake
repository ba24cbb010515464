# Turns data/laserfold-font-widths.tsv into a C++ table: one entry per line,
# "family/style/weight<TAB>256 widths".
# Run as: cmake -DIN=<tsv> -DOUT=<cpp> -P GenerateFontWidths.cmake
file(STRINGS ${IN} lines)
set(body "")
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
endforeach()
file(WRITE ${OUT}.tmp
"// Generated from data/laserfold-font-widths.tsv; do not edit.
#include \"codec/FontWidths.h\"

#include <cstdio>
#include <cstring>

namespace {
struct Table {
    const char* key; // \"family/style/weight\"
    int widths[256];
};
const Table kTables[] = {
${body}};
} // namespace

const int* PrinterFontWidths(const char* family, int style, int weight)
{
    char key[64];
    std::snprintf(key, sizeof key, \"%s/%i/%i\", family, style, weight);
    for (const Table& t : kTables)
        if (std::strcmp(t.key, key) == 0)
            return t.widths;
    return nullptr;
}
")
configure_file(${OUT}.tmp ${OUT} COPYONLY)
